# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64); the programs run under Wine through
# scripts/wine-emulator.sh. The processor, the compiler's triplet and the
# runner are those of the row of cmake/platforms.txt that the cache variable
# LORTEST_PLATFORM names (cmake/platform-row.cmake), windows-x86_64 for the
# preset "windows-x86_64". Linked statically, as every program
# of a cross build is (CMakeLists.txt), the .exe needs no DLL beyond the
# system's own and runs as it is under Windows or Wine.
set(CMAKE_SYSTEM_NAME Windows)
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)

# The POSIX-threads flavour of the compiler: its libstdc++ has std::mutex and
# std::condition_variable, which GoogleTest needs; the program itself runs one
# thread either way.
set(CMAKE_C_COMPILER ${LORTEST_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LORTEST_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LORTEST_TRIPLET}-windres)
