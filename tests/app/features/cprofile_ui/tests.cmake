# The custom profile page over the toolkit's view tester, with the real profile actions and
# tables; the core, the setup action and the choosers are fakes.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
