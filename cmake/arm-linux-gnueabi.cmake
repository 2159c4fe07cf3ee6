# Cross build for Linux on 32-bit ARM with software floating point (armel).
set(triplet arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
