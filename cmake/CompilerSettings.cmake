# Build settings that keep every floating-point operation an IEEE double
# operation, rounded in the written order, on every compiler and flag set.
#
#  -ffp-contract=off   no fused multiply-add formed from a*b+c
#  -fno-fast-math      no reassociation, no reciprocal approximations
#  SSE2 arithmetic     no x87 extended precision on any path
#  trapping math       the run traps division by zero, overflow and invalid
#                      operation, so no floating-point operation may be
#                      speculated or hoisted out of the branch that guards it
set(LORTEST_FP_FLAGS -ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND LORTEST_FP_FLAGS -ffp-exception-behavior=maytrap)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LORTEST_FP_FLAGS -ftrapping-math -fno-unsafe-math-optimizations)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  list(APPEND LORTEST_FP_FLAGS -msse2 -mfpmath=sse)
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
