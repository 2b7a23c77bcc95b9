# The binding opens liborvane_api.so beside the running executable: put it there.
add_dependencies(${OV_BENCH_TARGET} orvane_api)
add_custom_command(TARGET ${OV_BENCH_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_BENCH_TARGET}>)
