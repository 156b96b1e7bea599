# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64); the programs run under Wine through
# scripts/wine-emulator.sh, the runner of cmake/platforms.txt. Linked
# statically, as every program of a cross build is (CMakeLists.txt), the .exe
# needs no DLL beyond the system's own and runs as it is under Windows or
# Wine. The presets "windows" and "release-windows" use it, in build/windows
# and build/release-windows.
set(LORTEST_PLATFORM windows-x86_64)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX-threads flavour of the compiler: its libstdc++ has std::mutex and
# std::condition_variable, which GoogleTest needs; the program itself runs one
# thread either way.
set(LORTEST_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LORTEST_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LORTEST_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LORTEST_MINGW_TRIPLET}-windres)

# Headers and libraries from the MinGW-w64 tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LORTEST_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/platform-runner.cmake)
