# The window facade through the real liborvane_api.so on a private X server (Xvfb).
if(NOT TARGET orvane_api_beside_tests)
  add_custom_target(orvane_api_beside_tests
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvane_api> $<TARGET_FILE_DIR:${OV_TEST_TARGET}>
    DEPENDS orvane_api)
endif()
add_dependencies(${OV_TEST_TARGET} orvane_api_beside_tests)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/platform/native_gui/x_server.cpp")
target_link_libraries(${OV_TEST_TARGET} PRIVATE Qt6::Gui)
pkg_check_modules(XCB_PRESS REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-xtest)
target_link_libraries(${OV_TEST_TARGET} PRIVATE PkgConfig::XCB_PRESS)
