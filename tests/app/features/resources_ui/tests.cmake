# The scripts and icon sets pages over the profile screens' fixture: the real stored lists and
# actions, downloads from a loopback server; the native rope beside the tests for the editor page.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
