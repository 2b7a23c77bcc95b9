# The dashboard's views over the toolkit's view tester; the outbound card's against the real
# HarbexCore over the real pipe server (liborvane_api.so beside the executable), and so is the
# profile card beside the profiles page when a profile is refused.
add_dependencies(${OV_TEST_TARGET} orvane_api orvane_script harbex_core)
add_custom_command(TARGET ${OV_TEST_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE:orvane_script>
          $<TARGET_FILE_DIR:${OV_TEST_TARGET}>)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager tavik orvane_native Qt6::Gui)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_CORE_EXECUTABLE="$<TARGET_FILE:harbex_core>")
