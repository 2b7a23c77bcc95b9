# The update's privileged installer runs in process, on its own folder and a recorded apt-get.
target_link_libraries(${OV_TEST_TARGET} PRIVATE update_install_lib)
