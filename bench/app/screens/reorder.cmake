# A reorderable list of kit rows: the kit and its toolkit.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE tavik Qt6::Gui)
