# GoogleTest for the Windows test programs, built from Debian's googletest source, and the way
# those programs run: under Wine, one CTest test per program (Wine takes about a second to start,
# so listing and running each test case as its own process would multiply the run time).

set(UPDATER_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${UPDATER_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  # Not our code: build it with its own flags only.
  set_target_properties(${lib} PROPERTIES COMPILE_OPTIONS "")
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

set(UPDATER_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "Wine prefix of the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${UPDATER_WINE_PREFIX})

# Same signature as GoogleTest's own function, so the areas' test lists stay platform-neutral.
function(gtest_discover_tests target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_LIST;XML_OUTPUT_DIR;TEST_FILTER"
                        "EXTRA_ARGS;PROPERTIES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  if(arg_WORKING_DIRECTORY)
    set(dir ${arg_WORKING_DIRECTORY})
  endif()
  set(filter)
  if(arg_TEST_FILTER)
    set(filter --gtest_filter=${arg_TEST_FILTER})
  endif()
  add_test(NAME ${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}
           COMMAND ${target} --gtest_color=no ${filter} ${arg_EXTRA_ARGS}
           WORKING_DIRECTORY ${dir})
  if(arg_PROPERTIES)
    set_tests_properties(${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()

function(gtest_add_tests)
  cmake_parse_arguments(arg "" "TARGET;WORKING_DIRECTORY" "" ${ARGN})
  gtest_discover_tests(${arg_TARGET} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
endfunction()
