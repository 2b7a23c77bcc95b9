# The sheets benchmark drags the gallery's snap sheet over its card wall.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE tavik_gallery_pages)
