# The kit over the toolkit; its views lay out text, so the tests run in a gui application.
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
