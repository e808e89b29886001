# Cross-compiling for 64-bit Arm Linux (Raspberry Pi OS, Debian, Ubuntu,
# Fedora on arm64) with Debian's cross compiler and the arm64 libraries of
# Debian's multiarch, which live beside the machine's own
# (/usr/lib/aarch64-linux-gnu; scripts/install-deps arm64 installs them):
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The programs and tests run here under qemu-aarch64-static, which finds the
# arm64 loader and libraries in the same tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILLORA_CROSS aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILLORA_CROSS}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLORA_CROSS}-g++)
# Libraries from the arm64 folders only (/usr/lib/aarch64-linux-gnu), never
# the machine's own amd64 ones; the headers of /usr/include are shared.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLORA_CROSS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The arm64 pkg-config (pkgconf:arm64) reads the arm64 libraries' .pc files;
# programs it names (wayland-scanner) are the machine's own.
set(PKG_CONFIG_EXECUTABLE ${QUILLORA_CROSS}-pkg-config CACHE FILEPATH "pkg-config of the arm64 libraries")

# What runs an arm64 program on this machine (the tests'): qemu's user-mode
# emulator as a Cortex-A72, the Raspberry Pi 4's CPU, which has only the
# ARMv8.0 instructions the build targets. (Its default CPU has every later
# extension, which the C library and Mesa would take and no Pi has.)
find_program(QUILLORA_QEMU_AARCH64 qemu-aarch64-static)
if(QUILLORA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLORA_QEMU_AARCH64} -cpu cortex-a72)
endif()
