# The window facade through the real liborvane_api.so on a private X server (Xvfb).
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/platform/native_gui/x_server.cpp")
target_link_libraries(${OV_TEST_TARGET} PRIVATE Qt6::Gui)
pkg_check_modules(XCB_PRESS REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-xtest)
target_link_libraries(${OV_TEST_TARGET} PRIVATE PkgConfig::XCB_PRESS)
