# The code-editing component over the native rope: the binding opens liborvane_api.so beside
# the tests (documents are made the editor's way, from the app); the area's views lay out text, so
# the tests run in a gui application.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager tavik Qt6::Gui)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
