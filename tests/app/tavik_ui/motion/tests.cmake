# The kit over the toolkit; the gallery's motion pages are mounted by a test of their own. Text
# placeholders lay out text, so the tests run in a gui application.
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/app/tavik_ui/gallery/motion_pages.cpp"
                                         "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
