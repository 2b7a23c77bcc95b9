# Starts the real HarbexCore over the real pipe server, directly and through the built helper.
add_dependencies(${OV_BENCH_TARGET} orvane_api harbex_core OstrelVeltraHelperService)
add_custom_command(TARGET ${OV_BENCH_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_BENCH_TARGET}>)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE orvane_native)
target_compile_definitions(${OV_BENCH_TARGET} PRIVATE
  OV_CORE_EXECUTABLE="$<TARGET_FILE:harbex_core>"
  OV_HELPER_EXE="$<TARGET_FILE:OstrelVeltraHelperService>"
  OV_CORE_MANIFEST="${CMAKE_BINARY_DIR}/manifest.json")
