# The shared rows, settings items, detail rows and subscription views over the view tester.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
