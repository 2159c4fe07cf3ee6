# Cross build for Linux on another architecture with Debian's cross
# compilers, included by a toolchain file that sets `triplet` and
# CMAKE_SYSTEM_PROCESSOR, and `qemu` where what is built runs under
# qemu-user rather than natively.
set(CMAKE_SYSTEM_NAME Linux)
find_program(CMAKE_CXX_COMPILER NAMES ${triplet}-g++ REQUIRED)
# GoogleTest's project asks for C as well.
find_program(CMAKE_C_COMPILER NAMES ${triplet}-gcc REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's libraries come from the cross toolchain's folder.
if(DEFINED qemu)
  find_program(qemu_path NAMES ${qemu} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_path};-L;/usr/${triplet})
endif()
