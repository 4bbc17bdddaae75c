# CMake toolchain for the x86-64 Linux release (see bullseye.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(demo_linux_arch x86_64)
set(demo_triplet x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/bullseye.cmake)
