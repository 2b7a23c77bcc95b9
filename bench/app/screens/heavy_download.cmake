# The profile and setup actions with the app's state, the heavy user's data, and a GUI application.
target_sources(${OV_BENCH_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/heavy_data.cpp)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE app_manager Qt6::Gui Qt6::Network)
