# The module editor and the consent dialog over the resource pages' fixture: the real module
# store on a fresh database; the native rope beside the tests for the editor page.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
