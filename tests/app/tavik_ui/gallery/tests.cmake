# The kit gallery's pages rendered headless (its window is tested in gallery_window).
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik_gallery_pages tavik)
