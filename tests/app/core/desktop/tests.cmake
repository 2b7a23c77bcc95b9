# The lifecycle runs the real HarbexCore over the real pipe server (liborvane_api.so beside the
# executable), directly and through a real helper process.
add_dependencies(${OV_TEST_TARGET} orvane_api harbex_core OstrelVeltraHelperService)
add_custom_command(TARGET ${OV_TEST_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_TEST_TARGET}>)
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE
  OV_CORE_EXECUTABLE="$<TARGET_FILE:harbex_core>"
  OV_HELPER_EXE="$<TARGET_FILE:OstrelVeltraHelperService>"
  OV_CORE_MANIFEST="${CMAKE_BINARY_DIR}/manifest.json")
# A stand-in core whose exit a direct lease must tell (exiting_core.c says how it behaves).
if(NOT TARGET ov_exiting_core)
  add_executable(ov_exiting_core "${CMAKE_CURRENT_LIST_DIR}/exiting_core.c")
  target_link_libraries(ov_exiting_core PRIVATE Threads::Threads)
endif()
add_dependencies(${OV_TEST_TARGET} ov_exiting_core)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_EXITING_CORE="$<TARGET_FILE:ov_exiting_core>")
