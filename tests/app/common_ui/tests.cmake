# The shared views of the shell over the toolkit's view tester, with fakes of the platform.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
