# Programs built for the end-to-end tests carry their server's address, so its port is fixed when
# the build is configured. It is derived from the build folder's path, so that two checkouts or
# presets tested at the same time on one machine do not reach for the same port; the slot (0 to
# 7) tells apart the servers of one build. The ports stay below the system's ephemeral range.

# Every server of one build's tests, by the slot of its port: a test asks for its server by
# name, so two tests that share a port say so by sharing a name (and a RESOURCE_LOCK), and a new
# server takes a free slot here. The Linux and the Windows tests build in folders of their own,
# and use the names that fit them. tests/release, in a build folder of its own, takes the last.
set(UPDATER_TEST_PORT_SLOTS
    MIRROR_DOWN  # an update address nothing answers at, before a mirror
    E2E          # the real program against nginx or the demo's server
    KIT_E2E      # the kit's add, then the real program
    LIST_KEY     # the program built with the tests' list key
    KIT_DOCS     # the commands of the operator's documents
    TLS          # the real program over https
    RESPONSIVE   # the window at the program's long waits
    MIRROR       # the mirror behind MIRROR_DOWN
)

function(updater_test_port_of binary_dir slot out_var)
  string(MD5 digest "${binary_dir}")
  string(SUBSTRING "${digest}" 0 4 head)
  math(EXPR port "20000 + (0x${head} % 1500) * 8 + ${slot}")
  set(${out_var} ${port} PARENT_SCOPE)
endfunction()

# updater_test_port(VARIABLE SERVER): VARIABLE is the port of SERVER, a name of the table above.
function(updater_test_port out_var server)
  list(FIND UPDATER_TEST_PORT_SLOTS ${server} slot)
  if(slot EQUAL -1)
    message(FATAL_ERROR "no test server ${server} in tests/support/test_port.cmake")
  endif()
  updater_test_port_of("${CMAKE_BINARY_DIR}" ${slot} port)
  set(${out_var} ${port} PARENT_SCOPE)
endfunction()

list(LENGTH UPDATER_TEST_PORT_SLOTS slots)
if(slots GREATER 8)
  message(FATAL_ERROR "a build has eight test ports; tests/support/test_port.cmake names ${slots}")
endif()

# For scripts that build outside a test preset (tests/release):
#   cmake -DBINARY_DIR=DIR -DSLOT=N -P tests/support/test_port.cmake   prints the port
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED BINARY_DIR AND DEFINED SLOT)
  updater_test_port_of("${BINARY_DIR}" ${SLOT} port)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${port})
endif()
