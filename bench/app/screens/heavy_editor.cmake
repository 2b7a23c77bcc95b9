# The editor page over the native rope: the binding opens liborvane_api.so beside the running
# executable; the page needs the app's view library and the heavy user's data.
ov_stage_orvane_api(${OV_BENCH_TARGET} orvane_api_beside_benches)
target_sources(${OV_BENCH_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/heavy_data.cpp)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE app_manager tavik Qt6::Gui)
