# Cross build for 32-bit Windows with Debian's mingw-w64 compilers in their
# POSIX threads flavour: winpthreads is the threads library the framework and
# the C++ runtime use there. Programs the build runs (test discovery, the
# test suite) go through Wine.
#
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
#
# Debian: g++-mingw-w64-i686-posix, and wine32 (dpkg --add-architecture i386).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VELQUIN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VELQUIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELQUIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELQUIN_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELQUIN_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELQUIN_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELQUIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 and later: GetFinalPathNameByHandleW, CP_UTF8 without flags.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)

find_program(VELQUIN_WINE NAMES wine)
if(VELQUIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELQUIN_WINE})
endif()

# The DLLs of the C++ runtime and winpthreads, which every program and DLL of
# the build loads; scripts/windows-test.sh puts this folder on WINEPATH.
file(GLOB VELQUIN_MINGW_GCC_DIRS LIST_DIRECTORIES true /usr/lib/gcc/${VELQUIN_MINGW_TRIPLET}/*-posix)
set(VELQUIN_MINGW_RUNTIME_DIRS ${VELQUIN_MINGW_GCC_DIRS} /usr/${VELQUIN_MINGW_TRIPLET}/lib)
