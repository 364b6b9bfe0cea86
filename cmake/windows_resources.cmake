# The Windows resources of each binary we ship: its version information and, for a program, its
# manifest. Every binary fills in the same two templates (src/app/windows/updater.rc.in and
# updater.manifest.in), so that what one carries the others carry too.
#
# The names that a release states as its own (the version information's company, product and
# copyright) are cache settings, so that `scripts/release --company ... --product ...` reaches
# every binary; the defaults name nobody.
set(UPDATER_COMPANY_NAME "" CACHE STRING "Company name in the Windows version information")
set(UPDATER_PRODUCT_NAME "游戏更新" CACHE STRING "Product name in the Windows version information")
set(UPDATER_COPYRIGHT "" CACHE STRING "Copyright notice in the Windows version information")

set(UPDATER_RESOURCE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/../src/app/windows)

# The updater's icon, what Explorer shows for updater.exe and the window its title bar: the
# operator's (`scripts/release --icon`), or a neutral one our script draws (src/app).
set(UPDATER_ICON "" CACHE FILEPATH "The updater's icon (.ico); empty for the project's own neutral one")

# `text` (UTF-8) as the body of a wide string of a resource script, every character escaped as
# one UTF-16 unit (two for a character beyond the first plane), so that no quote, backslash or
# byte of another code page can change what the compiler reads. Control characters are refused.
function(updater_rc_wide_text out_var text)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR at "${at} + 2")
    math(EXPR code "0x${byte}")
    if(code LESS 128)
      set(follow 0)
    elseif(code GREATER_EQUAL 240 AND code LESS 248)
      set(follow 3)
      math(EXPR code "${code} & 7")
    elseif(code GREATER_EQUAL 224)
      set(follow 2)
      math(EXPR code "${code} & 15")
    elseif(code GREATER_EQUAL 192)
      set(follow 1)
      math(EXPR code "${code} & 31")
    else()
      message(FATAL_ERROR "'${text}' is not UTF-8 text")
    endif()
    while(follow GREATER 0)
      math(EXPR follow "${follow} - 1")
      if(NOT at LESS length)
        message(FATAL_ERROR "'${text}' is not UTF-8 text")
      endif()
      string(SUBSTRING "${hex}" ${at} 2 byte)
      math(EXPR at "${at} + 2")
      math(EXPR next "0x${byte}")
      if(next LESS 128 OR next GREATER_EQUAL 192)
        message(FATAL_ERROR "'${text}' is not UTF-8 text")
      endif()
      math(EXPR code "(${code} << 6) | (${next} & 63)")
    endwhile()
    if(code LESS 32 OR code EQUAL 127)
      message(FATAL_ERROR "'${text}' holds a control character")
    endif()
    if(code GREATER_EQUAL 65536)
      math(EXPR high "0xD800 + ((${code} - 65536) >> 10)" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR low "0xDC00 + ((${code} - 65536) & 1023)" OUTPUT_FORMAT HEXADECIMAL)
      string(SUBSTRING "${high}" 2 -1 high)
      string(SUBSTRING "${low}" 2 -1 low)
      string(APPEND result "\\x${high}\\x${low}")
    else()
      math(EXPR unit "${code}" OUTPUT_FORMAT HEXADECIMAL)
      string(SUBSTRING "${unit}" 2 -1 unit)
      string(LENGTH "${unit}" digits)
      while(digits LESS 4)
        string(PREPEND unit "0")
        math(EXPR digits "${digits} + 1")
      endwhile()
      string(APPEND result "\\x${unit}")
    endif()
  endwhile()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# updater_windows_resources(TARGET target FILE_NAME name DESCRIPTION text VERSION a.b.c
#                           [LANGUAGE hex] [COMMENTS text] [COPYRIGHT text] [MANIFEST ascii-text]
#                           [ICON file.ico])
# Gives `target` version information: FILE_NAME (its OriginalFilename, and without its suffix
# its InternalName), DESCRIPTION, VERSION for file and product, the release's company, product
# and copyright (COPYRIGHT in place of the release's for code that is not the release's own),
# COMMENTS when given, in the language LANGUAGE (a language identifier in hex, 0804 unless
# given). A program gets a manifest whose description is the ASCII text MANIFEST, and with ICON
# that icon as its first (the one Explorer shows).
function(updater_windows_resources)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;FILE_NAME;DESCRIPTION;VERSION;LANGUAGE;COMMENTS;COPYRIGHT;MANIFEST;ICON" "")
  foreach(required TARGET FILE_NAME DESCRIPTION VERSION)
    if(NOT arg_${required})
      message(FATAL_ERROR "updater_windows_resources needs ${required}")
    endif()
  endforeach()
  if(NOT arg_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "updater_windows_resources: VERSION must be a.b.c, got '${arg_VERSION}'")
  endif()
  set(RC_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
  if(NOT arg_LANGUAGE)
    set(arg_LANGUAGE 0804)
  endif()
  if(NOT DEFINED arg_COPYRIGHT)
    set(arg_COPYRIGHT "${UPDATER_COPYRIGHT}")
  endif()
  math(EXPR RC_PRIMARY_LANGUAGE "0x${arg_LANGUAGE} & 1023")
  math(EXPR RC_SUBLANGUAGE "0x${arg_LANGUAGE} >> 10")
  set(RC_TRANSLATION "0x${arg_LANGUAGE}")
  string(TOLOWER "${arg_LANGUAGE}04b0" RC_STRING_BLOCK)

  get_filename_component(internal_name "${arg_FILE_NAME}" NAME_WE)
  foreach(field IN ITEMS COMPANY:UPDATER_COMPANY_NAME PRODUCT:UPDATER_PRODUCT_NAME
                         COPYRIGHT:arg_COPYRIGHT DESCRIPTION:arg_DESCRIPTION
                         FILE_VERSION:arg_VERSION FILE_NAME:arg_FILE_NAME
                         INTERNAL_NAME:internal_name COMMENTS:arg_COMMENTS)
    string(REPLACE ":" ";" field "${field}")
    list(GET field 0 name)
    list(GET field 1 source)
    updater_rc_wide_text(RC_${name} "${${source}}")
  endforeach()

  get_target_property(type ${arg_TARGET} TYPE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated/${arg_TARGET})
  set(RC_MANIFEST "")
  if(type STREQUAL "EXECUTABLE")
    set(RC_FILE_TYPE VFT_APP)
    if(NOT arg_MANIFEST MATCHES "^[ -%'-;=?-~]+$")  # printable ASCII without &, < and >
      message(FATAL_ERROR "updater_windows_resources: a program needs a MANIFEST description in plain ASCII")
    endif()
    set(MANIFEST_NAME "${internal_name}")
    set(MANIFEST_DESCRIPTION "${arg_MANIFEST}")
    string(REPLACE "," "." MANIFEST_VERSION "${RC_VERSION_NUMBERS}")
    configure_file(${UPDATER_RESOURCE_TEMPLATES}/updater.manifest.in ${generated}/program.manifest
                   @ONLY)
    set(RC_MANIFEST "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${generated}/program.manifest\"")
  else()
    set(RC_FILE_TYPE VFT_DLL)
  endif()
  set(RC_ICON "")
  set(depends "")
  if(RC_MANIFEST)
    list(APPEND depends ${generated}/program.manifest)
  endif()
  if(arg_ICON)
    # A copy of our own, so that the resource script names a path without a quote or a
    # backslash of the operator's.
    configure_file(${arg_ICON} ${generated}/program.ico COPYONLY)
    set(RC_ICON "1 ICON \"${generated}/program.ico\"")
    list(APPEND depends ${generated}/program.ico)
  endif()
  configure_file(${UPDATER_RESOURCE_TEMPLATES}/updater.rc.in ${generated}/resources.rc @ONLY)
  target_sources(${arg_TARGET} PRIVATE ${generated}/resources.rc)
  if(depends)
    set_source_files_properties(${generated}/resources.rc TARGET_DIRECTORY ${arg_TARGET}
                                PROPERTIES OBJECT_DEPENDS "${depends}")
  endif()
endfunction()
