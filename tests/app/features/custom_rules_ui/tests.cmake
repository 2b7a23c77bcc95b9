# The custom rules, rule editor and dialers pages over the profile screens' fixture: the real
# tables of rules, groups, proxies and dialers, a fake core and setup. A process of its own, as
# its rules take ids from a fake clock that runs ahead.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
