# Cross-compiling the command-line program for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and std::mutex need):
#   cmake -S . -B build-windows --toolchain cmake/toolchain-mingw64.cmake
# The program is one .exe that needs no DLL beside it: the C++ runtime, libgcc and winpthread are linked
# in statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELI_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELI_MINGW_TRIPLET}-windres)

# Headers and libraries of the target come from the MinGW tree only; programs run at build time are the
# host's.
set(CMAKE_FIND_ROOT_PATH /usr/${PELI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs run here through Wine; CTest and test discovery start them with it.
find_program(PELI_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PELI_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELI_WINE64})
endif()
