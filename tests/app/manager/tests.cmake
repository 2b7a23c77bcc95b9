# The managers and the UI program's side of the runner.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager)
# The autostart tests write real XDG entries through the native library's desktop forms.
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
# The QR-code tests draw their codes with zxing-cpp's writer.
if(NOT TARGET ZXing::ZXing)
  find_package(ZXing REQUIRED)
endif()
target_link_libraries(${OV_TEST_TARGET} PRIVATE ZXing::ZXing Qt6::Gui)
