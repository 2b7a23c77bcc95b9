# The kit's words and emoji scope over the toolkit, read through the app's message tables.
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
