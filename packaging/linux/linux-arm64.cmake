# CMake toolchain for the 64-bit ARM Linux release, for Raspberry Pi OS (64-bit) and other
# arm64 systems: Debian's aarch64 cross compiler (see bullseye.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(demo_linux_arch arm64)
set(demo_triplet aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/bullseye.cmake)

