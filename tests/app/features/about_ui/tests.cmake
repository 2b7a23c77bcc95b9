# The about page over the toolkit's view tester, with a stand-in update service on loopback.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
