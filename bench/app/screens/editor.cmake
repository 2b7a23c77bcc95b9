# The editor over the native rope and the kit: the binding opens liborvane_api.so beside the
# running executable; the code area paints with the kit.
ov_stage_orvane_api(${OV_BENCH_TARGET} orvane_api_beside_benches)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE tavik Qt6::Gui)
