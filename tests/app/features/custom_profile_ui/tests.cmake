# The custom proxies page over the profile screens' fixture: the real custom proxy table and a
# core that answers the share-link and check calls. A process of its own, as its proxies take
# ids from a fake clock that runs ahead.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
