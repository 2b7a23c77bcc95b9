# The routes benchmark moves card pages holding the kit gallery's card wall.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE tavik_gallery_pages)
