# Build settings that keep every floating-point operation an IEEE double
# operation, rounded in the written order, on every compiler and flag set.
#
#  -ffp-contract=off   no fused multiply-add formed from a*b+c
#  -fno-fast-math      no reassociation, no reciprocal approximations
#  SSE2 arithmetic     on 64-bit x86: no x87 extended precision on any path
#                      (32-bit x86 computes on the x87, its precision control
#                      set to 53-bit significands at the run's start)
#  trapping math       the run traps division by zero, overflow and invalid
#                      operation, so no floating-point operation may be
#                      speculated or hoisted out of the branch that guards it
# The processor, named here once for every CMake file of the build:
#   LORTEST_PROCESSOR_FAMILY  x86, aarch64, arm, powerpc, mips, riscv or s390x;
#                             also the name of its fused multiply-adds in
#                             tests/program/CheckNoFusedMultiplyAdd.cmake
#   LORTEST_X86_64            64-bit x86: SSE2 arithmetic and the AVX kernels
# (platform/processor.h names the same for the C++ code.)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(LORTEST_PROCESSOR_FAMILY x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(LORTEST_PROCESSOR_FAMILY aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(LORTEST_PROCESSOR_FAMILY arm)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(ppc|powerpc)")
  set(LORTEST_PROCESSOR_FAMILY powerpc)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^mips")
  set(LORTEST_PROCESSOR_FAMILY mips)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^riscv")
  set(LORTEST_PROCESSOR_FAMILY riscv)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^s390")
  set(LORTEST_PROCESSOR_FAMILY s390x)
else()
  set(LORTEST_PROCESSOR_FAMILY ${CMAKE_SYSTEM_PROCESSOR})
endif()
if(LORTEST_PROCESSOR_FAMILY STREQUAL "x86" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(LORTEST_X86_64 ON)
else()
  set(LORTEST_X86_64 OFF)
endif()

set(LORTEST_FP_FLAGS -ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND LORTEST_FP_FLAGS -ffp-exception-behavior=maytrap)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LORTEST_FP_FLAGS -ftrapping-math -fno-unsafe-math-optimizations)
endif()
if(LORTEST_X86_64)
  list(APPEND LORTEST_FP_FLAGS -msse2 -mfpmath=sse)
endif()

# A negative control for 32-bit x86 only: the x87 left at its default
# precision of 64-bit significands, so that every operation is rounded twice
# (to 64 bits, then to double when stored) and the report must differ from
# the fixture. Never for a build that is released.
option(LORTEST_X87_EXTENDED_PRECISION
       "Test only: leave the x87 precision control at 64-bit significands" OFF)
if(LORTEST_X87_EXTENDED_PRECISION)
  if(NOT LORTEST_PROCESSOR_FAMILY STREQUAL "x86" OR LORTEST_X86_64)
    message(FATAL_ERROR "LORTEST_X87_EXTENDED_PRECISION is for 32-bit x86 builds")
  endif()
  add_compile_definitions(LORTEST_X87_EXTENDED_PRECISION)
endif()

set(LORTEST_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(LORTEST_WERROR)
  list(APPEND LORTEST_WARNINGS -Werror)
endif()

function(lortest_settings target)
  target_compile_options(${target} PRIVATE ${LORTEST_FP_FLAGS} ${LORTEST_WARNINGS})
endfunction()

# Test code gets the same arithmetic, with warnings but without -Wconversion noise
# from the test frameworks' macros.
function(lortest_test_settings target)
  target_compile_options(${target} PRIVATE ${LORTEST_FP_FLAGS} -Wall -Wextra)
endfunction()
