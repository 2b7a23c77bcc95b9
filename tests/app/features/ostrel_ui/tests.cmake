# The account page in the kit's application root over the toolkit's view tester, against a
# loopback account stub.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
