# The shell benchmark frames a page of the kit gallery inside the shell.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE tavik_gallery_pages)
