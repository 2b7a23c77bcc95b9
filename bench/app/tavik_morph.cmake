# The morph benchmark opens popups over the kit gallery's card wall.
file(GLOB kit_gallery_pages CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/app/tavik_ui/gallery/*.cpp")
list(FILTER kit_gallery_pages EXCLUDE REGEX "/main\\.cpp$")
target_sources(${OV_BENCH_TARGET} PRIVATE ${kit_gallery_pages})
target_include_directories(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/app/tavik_ui/gallery")
