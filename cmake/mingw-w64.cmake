# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX
# thread model, which GoogleTest's threads need):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLORA_MINGW}-windres)

# Headers and libraries from the mingw sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLORA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
