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
install(PROGRAMS $<TARGET_FILE:harbex_core> $<TARGET_FILE:OstrelVeltraHelperService>
        $<TARGET_FILE:OstrelVeltraUpdateInstall> DESTINATION "${OV_INSTALL_DIR}")
install(FILES "${OV_CORE_MANIFEST}" DESTINATION "${OV_INSTALL_DIR}")
# The geodata and fonts (assets/) and the UI pictures (data/) the build lays out beside the runner.
install(DIRECTORY "${CMAKE_BINARY_DIR}/runner/assets" "${CMAKE_BINARY_DIR}/runner/data" DESTINATION "${OV_INSTALL_DIR}")
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
file(CREATE_LINK \"${OV_INSTALLED_PROGRAM_DIR}/OstrelVeltra\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/OstrelVeltra\" SYMBOLIC)")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/ostrel-veltra.desktop" DESTINATION "usr/share/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/linux/ostrel-veltra.svg" DESTINATION "usr/share/icons/hicolor/scalable/apps")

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
# Removing the package stops and removes the helper service the program registered.
foreach(script postinst prerm postrm)
  configure_file("${CMAKE_SOURCE_DIR}/packaging/linux/debian/${script}" "${CMAKE_BINARY_DIR}/packaging/control/${script}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND ov_control_scripts "${CMAKE_BINARY_DIR}/packaging/control/${script}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ov_control_scripts})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

if(OV_BUILD_TESTS)
  enable_testing()
  add_test(NAME deb_package COMMAND "${CMAKE_SOURCE_DIR}/tests/package/deb_package_test.sh" "${CMAKE_BINARY_DIR}" "${PROJECT_VERSION}")
  set_tests_properties(deb_package PROPERTIES TIMEOUT 600 ENVIRONMENT "${OV_TEST_ENVIRONMENT}")
endif()
