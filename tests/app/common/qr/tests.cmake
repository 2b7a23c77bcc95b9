# Symbols are read back with a standard reader (found once for every test folder).
if(NOT TARGET ZXing::ZXing)
  find_package(ZXing REQUIRED)
endif()
target_link_libraries(${OV_TEST_TARGET} PRIVATE ZXing::ZXing)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE ZX_USE_UTF8)
