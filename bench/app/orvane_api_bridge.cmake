# The binding opens liborvane_api.so beside the running executable: put it there, again after
# every rebuild of the library (a copy made only when this executable links goes stale).
if(NOT TARGET orvane_api_beside_benches)
  add_custom_target(orvane_api_beside_benches
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_BENCH_TARGET}>
    DEPENDS orvane_api)
endif()
add_dependencies(${OV_BENCH_TARGET} orvane_api_beside_benches)
