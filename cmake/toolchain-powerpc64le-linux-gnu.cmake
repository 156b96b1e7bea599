# Cross-compiles for 64-bit little-endian POWER Linux (Debian's ppc64el) with
# Debian's g++-powerpc64le-linux-gnu, linked statically; the tests run under
# qemu-ppc64le (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/ppc64le -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-powerpc64le-linux-gnu.cmake
set(LORTEST_CROSS_PROCESSOR ppc64le)
set(LORTEST_CROSS_TRIPLET powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
