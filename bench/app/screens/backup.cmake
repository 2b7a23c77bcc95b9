# The backup page needs the app's view library and a GUI application.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE app_manager Qt6::Gui)
