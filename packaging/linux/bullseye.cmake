# CMake toolchain for the Linux releases: the build machine's gcc compiling and linking
# against a Debian 11 (bullseye) system, so that the program needs glibc 2.31 or later and
# nothing newer. Included by linux-x86_64.cmake and linux-arm64.cmake; scripts/release.sh
# makes what it points at and builds the program with it. By hand, after a release.sh run:
#
#   cmake -S . -B build-linux-x86_64 -DCMAKE_TOOLCHAIN_FILE=packaging/linux/linux-x86_64.cmake
#
# DEMO_LINUX_ROOT is the release cache's directory for the target (default
# /var/cache/bright-wobble-zoo-release/linux-ARCH; $BWZ_LINUX_ROOT overrides it), holding:
#   sysroot/                        bullseye's system, with the release's SDL stack installed
#                                   in it under /opt/bright-wobble-zoo
#   bin/cc, bin/c++                 the compilers, told to see that system's headers and
#                                   libraries alone (packaging/linux/stack.sh writes them)
#   bin/run                         runs a program of the build against that system
#   sysroot/opt/bright-wobble-zoo/lib/glibc-2.31.o
#                                   what the C++ runtime needs of glibc 2.32 to 2.36
#                                   (packaging/linux/glibc-2.31.c), linked into every program
#
# The C++ runtime (libstdc++, libgcc) is linked into each program statically: the build
# machine's is newer than bullseye's, and a system has whichever its release ships.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT DEFINED DEMO_LINUX_ROOT)
  if(DEFINED ENV{BWZ_LINUX_ROOT})
    set(DEMO_LINUX_ROOT $ENV{BWZ_LINUX_ROOT})
  else()
    set(DEMO_LINUX_ROOT /var/cache/bright-wobble-zoo-release/linux-${demo_linux_arch})
  endif()
endif()
set(DEMO_LINUX_ROOT ${DEMO_LINUX_ROOT} CACHE PATH "The Linux release's sysroot and compilers")
# try_compile projects run this file again: hand them the root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_LINUX_ROOT)
set(demo_sysroot ${DEMO_LINUX_ROOT}/sysroot)
set(demo_stack /opt/bright-wobble-zoo)

set(CMAKE_C_COMPILER ${DEMO_LINUX_ROOT}/bin/cc)
set(CMAKE_CXX_COMPILER ${DEMO_LINUX_ROOT}/bin/c++)
set(CMAKE_SYSROOT ${demo_sysroot})
set(CMAKE_FIND_ROOT_PATH ${demo_sysroot}${demo_stack})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(demo_runtime "-static-libstdc++ -static-libgcc -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${demo_runtime} ${demo_sysroot}${demo_stack}/lib/glibc-2.31.o")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${demo_runtime}")
# The build runs programs it made (embed_images, make_music), and CTest runs the tests,
# through bin/run: bullseye's own loader, or for arm64 qemu where the machine is not arm64.
set(CMAKE_CROSSCOMPILING_EMULATOR ${DEMO_LINUX_ROOT}/bin/run)

# Tests are listed when CTest runs them, on the machine that runs them, not by running the
# new programs during the build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST CACHE STRING "")

# pkg-config reads the stack's and bullseye's .pc files alone, each path under the root.
set(ENV{PKG_CONFIG_LIBDIR}
    "${demo_sysroot}${demo_stack}/lib/pkgconfig:${demo_sysroot}/usr/lib/${demo_triplet}/pkgconfig:${demo_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${demo_sysroot})
