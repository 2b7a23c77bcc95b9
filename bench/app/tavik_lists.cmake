# The lists benchmark frames the kit gallery's long list.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE tavik_gallery_pages)
