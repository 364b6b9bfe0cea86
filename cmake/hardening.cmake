# What every program and library of ours is built with so that a fault in it is hard to turn
# into an attack: the checks distributions build their own packages with. The unrar.dll build
# (scripts/unrar-dll-support) takes the same; the Linux libunrar.so takes Debian's own flags.
# tests/hardening reads the results back from the built files.

# A guard value before the return address of every function with an array or a local whose
# address is taken. mingw-w64 finds the check's code in libssp, which the flag at link time
# brings in (statically, with -static); the guard is seeded from the system's random source.
add_compile_options(-fstack-protector-strong)
if(WIN32)
  add_link_options(-fstack-protector-strong)
endif()

# Checked forms of the C library's copy and format calls where the compiler knows a buffer's
# size. They need the optimiser, and they take those calls out of the sanitizers' sight, so
# unoptimised builds and builds with sanitizers go without.
# UPDATER_FORTIFY tells the tests which builds have them.
string(CONCAT updater_flags_in_use "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT updater_flags_in_use MATCHES "-fsanitize=")
  set(UPDATER_FORTIFY ON)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
else()
  set(UPDATER_FORTIFY OFF)
endif()

if(WIN32)
  # Data never executable (DEP), a load address chosen at random (ASLR, kept by the relocation
  # table), the whole 4 GB of address space a 32-bit program has on a 64-bit system, and
  # Windows 7 (6.1) as the oldest system, as the manifest says. A high-entropy address space is
  # for 64-bit programs only.
  add_link_options(LINKER:--nxcompat LINKER:--dynamicbase LINKER:--large-address-aware
                   LINKER:--major-subsystem-version,6 LINKER:--minor-subsystem-version,1)
else()
  # Position-independent programs, so that they load at a random address too (Debian's compilers
  # do so by default; this says it for any other). Code for programs is -fPIE, not the -fPIC of
  # shared libraries, which CMake gives those itself: -fPIC would reach the thread-local data of
  # a program through the dynamic loader. Relocations resolved at start and their tables then
  # read-only (full RELRO); no executable stack.
  set(updater_target_type "$<TARGET_PROPERTY:TYPE>")
  add_compile_options(
    "$<$<NOT:$<OR:$<STREQUAL:${updater_target_type},SHARED_LIBRARY>,$<STREQUAL:${updater_target_type},MODULE_LIBRARY>>>:-fPIE>")
  add_link_options("$<$<STREQUAL:${updater_target_type},EXECUTABLE>:-pie>")
  add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endif()
