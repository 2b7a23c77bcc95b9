# The library's Qt part against a real X server (Xvfb, started by the test itself).
pkg_check_modules(XCB_TEST REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-xtest)
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_gui PkgConfig::XCB_TEST)
