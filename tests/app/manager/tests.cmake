# The managers and the UI program's side of the runner.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager)
