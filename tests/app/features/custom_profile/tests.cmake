# The share-link save against the real HarbexCore over the real pipe server (liborvane_api.so
# beside the executable).
add_dependencies(${OV_TEST_TARGET} orvane_api harbex_core)
add_custom_command(TARGET ${OV_TEST_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_TEST_TARGET}>)
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_CORE_EXECUTABLE="$<TARGET_FILE:harbex_core>")
