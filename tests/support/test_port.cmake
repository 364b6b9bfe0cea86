# Programs built for the end-to-end tests carry their server's address, so its port is fixed when
# the build is configured. It is derived from the build folder's path, so that two checkouts or
# presets tested at the same time on one machine do not reach for the same port; `slot` (0 to 7)
# tells apart the servers of one build; tests/release takes slot 7 of its own folder's block. The
# ports stay below the system's ephemeral range.
function(updater_test_port_of binary_dir slot out_var)
  string(MD5 digest "${binary_dir}")
  string(SUBSTRING "${digest}" 0 4 head)
  math(EXPR port "20000 + (0x${head} % 1500) * 8 + ${slot}")
  set(${out_var} ${port} PARENT_SCOPE)
endfunction()

function(updater_test_port out_var slot)
  updater_test_port_of("${CMAKE_BINARY_DIR}" ${slot} port)
  set(${out_var} ${port} PARENT_SCOPE)
endfunction()

# For scripts that build outside a test preset (tests/release):
#   cmake -DBINARY_DIR=DIR -DSLOT=N -P tests/support/test_port.cmake   prints the port
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED BINARY_DIR AND DEFINED SLOT)
  updater_test_port_of("${BINARY_DIR}" ${SLOT} port)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${port})
endif()
