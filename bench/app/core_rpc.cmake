# The transport binds the real pipe server: liborvane_api.so beside the executable, and the
# socket path derived as the library derives it.
add_dependencies(${OV_BENCH_TARGET} orvane_api)
add_custom_command(TARGET ${OV_BENCH_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_BENCH_TARGET}>)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE orvane_native)
