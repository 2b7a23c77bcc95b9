# The editor over the native rope and the kit, and the editor page of the app: the binding opens
# liborvane_api.so beside the running executable; the page needs the app's view library.
ov_stage_orvane_api(${OV_BENCH_TARGET} orvane_api_beside_benches)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE app_manager tavik Qt6::Gui)
