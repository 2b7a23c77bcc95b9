# The binding opens liborvane_api.so beside the running executable.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
# The tests derive the pipe's socket path and write registry values as the library does.
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
# The served PAC script is run by the script engine, as a browser runs it.
target_link_libraries(${OV_TEST_TARGET} PRIVATE Qt6::Qml)
