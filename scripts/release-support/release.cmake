# What changes in the program's build when it is made for operators to ship; read right after
# the project's own project() command (CMAKE_PROJECT_INCLUDE, set by scripts/release).

# Nothing the compiler records (file names of thrown errors, among others) carries the path of
# the build machine's checkout; the release builds live inside it.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
set(CMAKE_SKIP_RPATH ON)
# No link time in a Windows program's header: a program relinked later, or not at all, is the
# same file.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

if(NOT WIN32)
  # FLTK is linked into the program: players' machines rarely have Debian's libfltk1.3. What it
  # needs in turn (X11, Xft, fontconfig and their kin) is on every desktop with a display.
  execute_process(COMMAND fltk-config --ldstaticflags OUTPUT_VARIABLE fltk_flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(fltk_flags UNIX_COMMAND "${fltk_flags}")
  set(fltk_libraries)
  foreach(flag IN LISTS fltk_flags)
    if(flag MATCHES "^-l(.+)$")
      list(APPEND fltk_libraries ${CMAKE_MATCH_1})
    else()
      list(APPEND fltk_libraries ${flag})
    endif()
  endforeach()
  list(GET fltk_libraries 0 fltk_archive)
  if(NOT fltk_archive MATCHES "\\.a$")
    message(FATAL_ERROR "fltk-config names no static FLTK library: ${fltk_flags}")
  endif()
  set(FLTK_BASE_LIBRARY "${fltk_libraries}" CACHE STRING "FLTK, linked in for the release" FORCE)
endif()
