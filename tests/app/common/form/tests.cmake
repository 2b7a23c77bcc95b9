# The form kit's views over the toolkit's view tester.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
