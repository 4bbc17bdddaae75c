# CMake toolchain for the Debian package on arm64, cross-built on an x86-64 Debian: the build
# machine's aarch64-linux-gnu-gcc (g++-aarch64-linux-gnu), with an arm64 Debian system of the
# same release as the root where SDL and the other libraries are found, such as the one
# scripts/check-arm64-release.sh makes (scripts/install-deps.sh run in it). cpack then runs in
# that system, where dpkg-shlibdeps knows its packages:
#
#   cmake -S . -B build-deb-arm64 -DCMAKE_TOOLCHAIN_FILE=packaging/linux/debian-arm64.cmake \
#       -DDEMO_DEBIAN_ROOT=/path/to/arm64/system -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
#   cmake --build build-deb-arm64 --target demo music package_files
#   (in the system) cd build-deb-arm64 && cpack -G DEB
#
# The compiler's own C library and C++ runtime are the cross toolchain's: of the same Debian
# release as the root, so the package links what the system's libc6 and libstdc++6 give.
# music.wav comes from host-tools/, rendered by the build machine, the same bytes as an arm64
# build's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(NOT DEFINED DEMO_DEBIAN_ROOT)
  message(FATAL_ERROR "DEMO_DEBIAN_ROOT: the arm64 Debian system to build against")
endif()
set(DEMO_DEBIAN_ROOT ${DEMO_DEBIAN_ROOT} CACHE PATH "The arm64 Debian system the package is for")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_DEBIAN_ROOT)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH ${DEMO_DEBIAN_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Headers the .pc files leave to the default path (X11's) come from the root, searched after
# the toolchain's own, so that the C++ headers' #include_next still finds the toolchain's libc.
set(CMAKE_C_FLAGS_INIT "-idirafter ${DEMO_DEBIAN_ROOT}/usr/include")
set(CMAKE_CXX_FLAGS_INIT "-idirafter ${DEMO_DEBIAN_ROOT}/usr/include")
# The libraries' own dependencies (SDL 2 beneath sdl12-compat, and so on) resolve in the root;
# libpulse finds its private library through a run path the linker does not follow there.
set(demo_root_libs "${DEMO_DEBIAN_ROOT}/usr/lib/aarch64-linux-gnu")
string(APPEND demo_root_libs ":${DEMO_DEBIAN_ROOT}/lib/aarch64-linux-gnu")
string(APPEND demo_root_libs ":${DEMO_DEBIAN_ROOT}/usr/lib/aarch64-linux-gnu/pulseaudio")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${demo_root_libs}")
# cpack strips the program in the system, with the system's own strip.
set(CMAKE_STRIP /usr/bin/strip CACHE FILEPATH "strip, as the arm64 system runs it")

set(ENV{PKG_CONFIG_LIBDIR}
    "${DEMO_DEBIAN_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${DEMO_DEBIAN_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${DEMO_DEBIAN_ROOT})
