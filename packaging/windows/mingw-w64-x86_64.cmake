# CMake toolchain for 64-bit Windows with Debian's mingw-w64 (gcc, posix threads, msvcrt).
# scripts/release.sh builds the SDL stack and the program with it; by hand:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=packaging/windows/mingw-w64-x86_64.cmake \
#         -DDEMO_WINDOWS_STACK=/var/cache/bright-wobble-zoo-release/windows-x86_64/prefix
#
# DEMO_WINDOWS_STACK is the prefix the release built the SDL stack into (its default is the
# release cache's; $BWZ_WINDOWS_STACK overrides it). Libraries, headers, CMake packages and
# pkg-config files are taken from it and from the mingw-w64 system root only, never from the
# build machine's own.
#
# The posix-thread compilers: C++ threads need them, and their C library is the same msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${mingw_triplet}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${mingw_triplet}-strip CACHE FILEPATH "")

if(NOT DEFINED DEMO_WINDOWS_STACK)
  if(DEFINED ENV{BWZ_WINDOWS_STACK})
    set(DEMO_WINDOWS_STACK $ENV{BWZ_WINDOWS_STACK})
  else()
    set(DEMO_WINDOWS_STACK /var/cache/bright-wobble-zoo-release/windows-x86_64/prefix)
  endif()
endif()
set(DEMO_WINDOWS_STACK ${DEMO_WINDOWS_STACK} CACHE PATH "Prefix of the cross-built SDL stack")
# try_compile projects run this file again: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_WINDOWS_STACK)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${DEMO_WINDOWS_STACK})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the stack's .pc files alone (they hold absolute paths into the prefix).
set(ENV{PKG_CONFIG_LIBDIR} ${DEMO_WINDOWS_STACK}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs link the compiler's runtime statically (libgcc, libstdc++ and winpthreads), so a
# zip carries no DLL of the compiler's: 2.9 MB stripped against 4.9 MB with the three DLLs.
# winpthreads goes in whole: libstdc++ comes after the program's objects on the link line, and
# a plain -Bstatic -lwinpthread there would leave its thread calls to the DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
