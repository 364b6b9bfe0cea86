# Cross build for 32-bit Windows with Debian's mingw-w64 (the posix thread model, which the C++
# standard library's threads and Boost.Asio need). The program links the C and C++ runtimes and
# winpthread statically, so updater.exe needs nothing beside it but system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)  # Windows 7, the oldest system the program targets
set(CMAKE_SYSTEM_PROCESSOR i686)

set(UPDATER_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${UPDATER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UPDATER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${UPDATER_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${UPDATER_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${UPDATER_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the mingw-w64 sysroot only; programs (compilers, generators)
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${UPDATER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Boost is header-only for this program, and Debian's Boost headers serve any target. They are
# offered through a folder that holds nothing but a link to them, so the build machine's other
# headers (the C library's above all) never come before mingw-w64's own.
set(UPDATER_BOOST_LINK_DIR ${CMAKE_BINARY_DIR}/mingw-boost-include)
if(EXISTS /usr/include/boost/version.hpp AND NOT EXISTS ${UPDATER_BOOST_LINK_DIR}/boost)
  file(MAKE_DIRECTORY ${UPDATER_BOOST_LINK_DIR})
  file(CREATE_LINK /usr/include/boost ${UPDATER_BOOST_LINK_DIR}/boost SYMBOLIC)
endif()
if(NOT Boost_INCLUDE_DIR)
  set(Boost_INCLUDE_DIR ${UPDATER_BOOST_LINK_DIR} CACHE PATH "Boost headers for the Windows build" FORCE)
endif()
set(Boost_NO_BOOST_CMAKE ON)

# Windows 7 API level for Winsock and Asio; wide-character Windows calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                        NOMINMAX)

# GCC 12 reports a false -Wrestrict overlap inside libstdc++'s own string copying at -O3
# (GCC bug 105329); it is no fault of the code that includes <string>.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-restrict")

# Test executables run under Wine on the build machine.
find_program(UPDATER_WINE wine)
if(UPDATER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${UPDATER_WINE})
endif()
