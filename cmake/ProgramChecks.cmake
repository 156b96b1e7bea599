# Tests of the built program itself, in every build (release and cross builds
# included, which build no unit tests):
#
#   program.report               runs the program once in a fresh directory,
#                                program-run/ in the build directory, through
#                                the build's emulator when cross-compiling, and
#                                compares its TEST.REZ with the fixture; the
#                                directory stays for scripts/check_reproducible.py
#   program.no_fused_multiply_add  disassembles the program with the target's
#                                objdump and fails on any fused multiply-add;
#                                added when such an objdump is found, and
#                                writes the count to fused-operations.txt
set(LORTEST_FIXTURE ${PROJECT_SOURCE_DIR}/tests/fixtures/report.txt)

function(lortest_add_program_checks target)
  # The runner of cmake/platforms.txt, which the toolchain file made the
  # emulator; none for a native build.
  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_test(
    NAME program.report
    COMMAND
      ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> "-DEMULATOR=${emulator}"
      -DWORK_DIR=${CMAKE_BINARY_DIR}/program-run -DFIXTURE=${LORTEST_FIXTURE} -P
      ${PROJECT_SOURCE_DIR}/cmake/CheckReport.cmake)

  # CMake looks for the target's binutils (x86_64-w64-mingw32-objdump for
  # MinGW-w64, llvm-objdump next to clang++); any objdump that knows the
  # target will do.
  if(CMAKE_OBJDUMP)
    add_test(
      NAME program.no_fused_multiply_add
      COMMAND
        ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
        -DPROCESSOR=${LORTEST_PROCESSOR_FAMILY}
        -DCOUNT_FILE=${CMAKE_BINARY_DIR}/fused-operations.txt -P
        ${PROJECT_SOURCE_DIR}/cmake/CheckNoFusedMultiplyAdd.cmake)
  else()
    message(STATUS "No objdump for ${CMAKE_SYSTEM_PROCESSOR}: no test for fused multiply-adds")
  endif()
endfunction()
