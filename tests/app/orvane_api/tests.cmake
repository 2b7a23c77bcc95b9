# The binding opens liborvane_api.so beside the running executable: put it there, again after
# every rebuild of the library (a copy made only when this executable links goes stale).
if(NOT TARGET orvane_api_beside_tests)
  add_custom_target(orvane_api_beside_tests
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_TEST_TARGET}>
    DEPENDS orvane_api)
endif()
add_dependencies(${OV_TEST_TARGET} orvane_api_beside_tests)
# The tests derive the pipe's socket path and write registry values as the library does.
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
