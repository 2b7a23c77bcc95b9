# The install layout and the Debian package (cpack -G DEB; scripts/package drives it).
# The program opens libapp.so, liborvane_api.so and the helper beside itself, and reads the core's
# manifest and its assets there, so all of them go to one folder, /opt/ostrel-veltra; a link in
# /usr/bin, a launcher and an icon make it a desktop program. URL-scheme handlers are not
# packaged: the program writes them at run time.
set(OV_INSTALL_DIR "opt/ostrel-veltra")
set(OV_INSTALLED_PROGRAM_DIR "/${OV_INSTALL_DIR}")

# Every shared library of the tree beside the program, found there through its run path: the
# libraries the runner opens (libapp.so, liborvane_api.so, the script engine) and, with
# OV_SHARED_LIBS, the tree's own libraries they link. System libraries are the package's
# dependencies, never copied.
function(ov_collect_shared_libraries out dir)
  set(found)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ov_collect_shared_libraries(inner "${subdir}")
    list(APPEND found ${inner})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
ov_collect_shared_libraries(ov_shared_libraries "${CMAKE_SOURCE_DIR}")
set_target_properties(ostrel_veltra ${ov_shared_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ostrel_veltra RUNTIME DESTINATION "${OV_INSTALL_DIR}")
install(TARGETS ${ov_shared_libraries} LIBRARY DESTINATION "${OV_INSTALL_DIR}")
# Copied byte for byte: the helper runs the core only when its digest is the built-in one, and
# an install that rewrote its run path would change it.
install(PROGRAMS $<TARGET_FILE:harbex_core> $<TARGET_FILE:OstrelVeltraHelperService> DESTINATION "${OV_INSTALL_DIR}")
install(FILES "${OV_CORE_MANIFEST}" DESTINATION "${OV_INSTALL_DIR}")
# The geodata and fonts (assets/) and the UI pictures (data/) the build lays out beside the runner.
install(DIRECTORY "${CMAKE_BINARY_DIR}/runner/assets" "${CMAKE_BINARY_DIR}/runner/data" DESTINATION "${OV_INSTALL_DIR}")
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
file(CREATE_LINK \"${OV_INSTALLED_PROGRAM_DIR}/OstrelVeltra\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/OstrelVeltra\" SYMBOLIC)")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/ostrel-veltra.desktop" DESTINATION "usr/share/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/ostrel-veltra.svg" DESTINATION "usr/share/icons/hicolor/scalable/apps")

# The helper's unit for its installed path, in the service manager's own words: a template
# whose instance is the owner's uid (a package serves every user, so it cannot name one). The
# package neither enables nor starts an instance.
add_executable(helper_unit_text "${CMAKE_SOURCE_DIR}/packaging/linux/helper_unit_text.cpp")
target_link_libraries(helper_unit_text PRIVATE platform_os ov_options)
set(OV_HELPER_UNIT "${CMAKE_BINARY_DIR}/packaging/OstrelVeltraHelperService@.service")
add_custom_command(OUTPUT "${OV_HELPER_UNIT}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND helper_unit_text "${OV_INSTALLED_PROGRAM_DIR}/OstrelVeltraHelperService" "${OV_HELPER_UNIT}"
  DEPENDS helper_unit_text VERBATIM)
add_custom_target(helper_unit ALL DEPENDS "${OV_HELPER_UNIT}")
install(FILES "${OV_HELPER_UNIT}" DESTINATION "lib/systemd/system")

# Installing (and so packaging) takes what was built; it builds nothing itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "ostrel-veltra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_PACKAGE_FILE_NAME "OstrelVeltra-${PROJECT_VERSION}-linux-amd64")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for a rule-based proxy core")
set(CPACK_PACKAGE_CONTACT "Ostrel Veltra developers <packages@ostrel-veltra.invalid>")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries the programs need, as dpkg-shlibdeps finds them, and libjq, which the
# core opens on its first JSON program instead of linking.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjq1")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

if(OV_BUILD_TESTS)
  enable_testing()
  add_test(NAME deb_package COMMAND "${CMAKE_SOURCE_DIR}/tests/package/deb_package_test.sh" "${CMAKE_BINARY_DIR}" "${PROJECT_VERSION}")
  set_tests_properties(deb_package PROPERTIES TIMEOUT 600 ENVIRONMENT "${OV_TEST_ENVIRONMENT}")
endif()
