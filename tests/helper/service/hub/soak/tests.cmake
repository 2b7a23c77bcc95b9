target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../../..")
