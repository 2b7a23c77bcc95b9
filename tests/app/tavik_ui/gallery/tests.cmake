# The kit gallery's pages rendered headless (its window is tested in gallery_window).
file(GLOB kit_gallery_pages CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/app/tavik_ui/gallery/*.cpp")
list(FILTER kit_gallery_pages EXCLUDE REGEX "/main\\.cpp$")
target_sources(${OV_TEST_TARGET} PRIVATE ${kit_gallery_pages} "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/app/tavik_ui/gallery")
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
