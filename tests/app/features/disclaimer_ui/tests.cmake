# The disclaimer in the kit's application root over the toolkit's view tester, and the start-up
# asking with it.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
