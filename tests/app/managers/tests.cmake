# The manager layers over the toolkit's view tester, with fakes of the actions they call.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
