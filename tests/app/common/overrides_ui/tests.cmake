# The override screens over the toolkit's view tester, with the real profile copy on a fresh
# database; the native rope beside the tests for the quick edit's editor page.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
