# The charset stage calls the native transcoder: the binding opens liborvane_api.so beside the tests.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
