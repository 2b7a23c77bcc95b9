# The init-error app over the toolkit's view tester, with a fake clipboard and fake actions.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
