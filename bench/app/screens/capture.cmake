# Captured bodies: the charset stage calls the native transcoder (liborvane_api.so beside the
# executable); the hex view needs the app's view library.
ov_stage_orvane_api(${OV_BENCH_TARGET} orvane_api_beside_benches)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE app_manager tavik Qt6::Gui)
