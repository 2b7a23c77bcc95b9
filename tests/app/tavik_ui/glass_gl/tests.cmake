# The glass program through an offscreen OpenGL context: the offscreen platform reaches GLX on
# a private X server (Xvfb), so the tests start one before the gui application.
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/native_gui/x_server.cpp")
