# The dashboard's cards need the app's view library and a GUI application. The other
# dashboard_cards_*.cpp beside it are parts of this one program (their benchmarks, no main).
target_link_libraries(${OV_BENCH_TARGET} PRIVATE app_manager Qt6::Gui)
file(GLOB dashboard_cards_parts CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/dashboard_cards_*.cpp")
target_sources(${OV_BENCH_TARGET} PRIVATE ${dashboard_cards_parts})
