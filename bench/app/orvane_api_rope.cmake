# The binding opens liborvane_api.so beside the running executable.
ov_stage_orvane_api(${OV_BENCH_TARGET} orvane_api_beside_benches)
