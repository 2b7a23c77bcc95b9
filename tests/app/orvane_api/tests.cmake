# The binding opens liborvane_api.so beside the running executable: put it there.
add_dependencies(${OV_TEST_TARGET} orvane_api)
add_custom_command(TARGET ${OV_TEST_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_TEST_TARGET}>)
# The tests derive the pipe's socket path and write registry values as the library does.
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
