# Cross-compiles for 32-bit x86 Linux (Debian's i386) with Debian's
# g++-i686-linux-gnu; the programs run under qemu-i386 on a Pentium II, a
# processor without SSE (cmake/linux-cross.cmake). The presets "i686" and
# "release-i686" use it, in build/i686 and build/release-i686.
#
# The arithmetic is the x87's alone: no SSE instruction anywhere, so that the
# program runs on every processor Debian's i386 supports. The x87 rounds to
# 53-bit significands under the precision control the run sets at its start
# (platform/x86_fp_control.h).
set(LORTEST_PLATFORM linux-i686)
set(LORTEST_CROSS_PROCESSOR i686)
set(LORTEST_CROSS_TRIPLET i686-linux-gnu)
set(LORTEST_CROSS_FLAGS "-march=i686 -mfpmath=387 -mno-sse")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
