# The network page over the toolkit's view tester, with the real configuration assembly; the
# PAC script's editor needs the native library beside the tests.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
