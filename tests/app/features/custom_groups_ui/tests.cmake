# The proxy groups section and the icon picker over the profile screens' fixture: the real
# profile, group, rule and icon tables, a fake core and setup, a loopback server for icons.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
