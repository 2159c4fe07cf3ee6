# Cross build for Linux on 32-bit x86; it runs natively here with
# the i386 C library of multiarch.
set(triplet i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
