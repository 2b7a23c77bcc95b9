# The functions of libcrypto and libzip as the UI program defines them, opened on first call.
ov_lazy_libraries(${OV_TEST_TARGET})
target_link_libraries(${OV_TEST_TARGET} PRIVATE PkgConfig::LIBZIP)
