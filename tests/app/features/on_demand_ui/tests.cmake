# The on-demand page over the toolkit's view tester, the system's permission answers given by the test.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
