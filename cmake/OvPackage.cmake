# The install layout and the Debian package (cpack -G DEB; scripts/package drives it), in
# Debian's layout: the programs, the libraries the program opens beside itself, the core's
# manifest and the update's privileged installer in /usr/lib/ostrel-veltra (OV_INSTALL_DIR),
# their data in /usr/share/ostrel-veltra, reached from the programs' folder through the links
# assets and data, and a link in /usr/bin. The package owns none of /usr's shared folders.
set(OV_INSTALL_DIR "usr/lib/ostrel-veltra")
set(OV_INSTALLED_PROGRAM_DIR "/${OV_INSTALL_DIR}")
set(OV_SHARE_DIR "usr/share/ostrel-veltra")
set(OV_DOC_DIR "usr/share/doc/ostrel-veltra")
set(OV_APP_ID "net.ostrelveltra.OstrelVeltra")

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
# The geodata (assets/data) and the UI pictures (data/) the build lays out beside the runner; the
# code font is Debian's fonts-jetbrains-mono, linked rather than copied.
install(DIRECTORY "${CMAKE_BINARY_DIR}/runner/assets" "${CMAKE_BINARY_DIR}/runner/data" DESTINATION "${OV_SHARE_DIR}"
        PATTERN fonts EXCLUDE)
set(ov_links
  "usr/bin/OstrelVeltra=../lib/ostrel-veltra/OstrelVeltra"
  "${OV_INSTALL_DIR}/assets=../../share/ostrel-veltra/assets"
  "${OV_INSTALL_DIR}/data=../../share/ostrel-veltra/data")
foreach(face Regular Bold Italic BoldItalic)
  list(APPEND ov_links
    "${OV_SHARE_DIR}/assets/fonts/JetBrainsMono-${face}.ttf=../../../fonts/truetype/jetbrains-mono/JetBrainsMono-${face}.ttf")
endforeach()
foreach(link IN LISTS ov_links)
  string(REPLACE "=" ";" link "${link}")
  list(GET link 0 where)
  list(GET link 1 target)
  get_filename_component(folder "${where}" DIRECTORY)
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}\")
file(CREATE_LINK \"${target}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${where}\" SYMBOLIC)")
endforeach()

# The desktop's view of the program: its launcher (which also declares the URL schemes it
# opens), icons, AppStream metadata, the self-update's polkit action, manual pages, the
# copyright and the changelog.
set(ov_linux "${CMAKE_SOURCE_DIR}/packaging/linux")
set(ov_staged "${CMAKE_BINARY_DIR}/packaging")
install(FILES "${ov_linux}/ostrel-veltra.desktop" DESTINATION "usr/share/applications")
install(FILES "${ov_linux}/ostrel-veltra.svg" DESTINATION "usr/share/icons/hicolor/scalable/apps")
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES "${ov_linux}/icons/ostrel-veltra-${size}.png" DESTINATION "usr/share/icons/hicolor/${size}x${size}/apps"
          RENAME ostrel-veltra.png)
endforeach()
install(FILES "${ov_linux}/${OV_APP_ID}.metainfo.xml" DESTINATION "usr/share/metainfo")
configure_file("${ov_linux}/${OV_APP_ID}.update.policy.in" "${ov_staged}/${OV_APP_ID}.update.policy" @ONLY)
install(FILES "${ov_staged}/${OV_APP_ID}.update.policy" DESTINATION "usr/share/polkit-1/actions")
install(FILES "${ov_linux}/debian/copyright" DESTINATION "${OV_DOC_DIR}")
# What lintian reports and the package keeps, each with its reason.
install(FILES "${ov_linux}/debian/lintian-overrides" DESTINATION "usr/share/lintian/overrides" RENAME ostrel-veltra)
# Compressed as Debian ships them: gzip -9n, no name or time stored, so the package is the same
# from every build.
find_program(OV_GZIP gzip REQUIRED)
foreach(page "man/OstrelVeltra.1=usr/share/man/man1" "man/OstrelVeltraHelperService.8=usr/share/man/man8"
             "debian/changelog=${OV_DOC_DIR}")
  string(REPLACE "=" ";" page "${page}")
  list(GET page 0 source)
  list(GET page 1 destination)
  get_filename_component(name "${source}" NAME)
  add_custom_command(OUTPUT "${ov_staged}/${name}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ov_staged}"
    COMMAND sh -c "${OV_GZIP} -9n < \"$1\" > \"$2\"" gzip "${ov_linux}/${source}" "${ov_staged}/${name}.gz"
    DEPENDS "${ov_linux}/${source}" VERBATIM)
  list(APPEND ov_compressed "${ov_staged}/${name}.gz")
  install(FILES "${ov_staged}/${name}.gz" DESTINATION "${destination}")
endforeach()
add_custom_target(package_documents ALL DEPENDS ${ov_compressed})
# Whoever builds the program can pack it (the package test packs the tree it built).
add_dependencies(ostrel_veltra package_documents)
# The maintainer scripts: removing the package stops and removes the helper service the program
# registered; an upgrade restarts it on the new program.
foreach(script postinst prerm postrm)
  configure_file("${ov_linux}/debian/${script}" "${ov_staged}/control/${script}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND ov_control_scripts "${ov_staged}/control/${script}")
endforeach()

# Installing (and so packaging) takes what was built; it builds nothing itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "ostrel-veltra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_PACKAGE_FILE_NAME "OstrelVeltra-${PROJECT_VERSION}-linux-amd64")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for a rule-based proxy core")
# The long description below the summary line; CPack indents each line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ostrel Veltra runs a rule-based proxy core on the desktop and manages what it
does: profiles from subscription links, proxy groups with delay tests and
automatic selection, the rules that route each connection, DNS and the system
proxy, with a live view of connections, requests and logs.
.
A small privileged helper service runs the core in TUN mode for one user; it
runs only the core whose digest it was built with. The self-update installs
only a release whose signed checksum list and package it verifies as root.")
set(CPACK_PACKAGE_CONTACT "Ostrel Veltra developers <packages@ostrel-veltra.invalid>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://update.ostrelveltra.net/")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs need, as dpkg-shlibdeps finds them; libjq and liblwip0, which
# the core opens on its first JSON program and its first WireGuard tunnel instead of linking; the
# code font. pkexec (the helper's
# install and the self-update) and xdg-open (links, the release page) are recommended: the
# program runs without them and says so where they are missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjq1, liblwip0, fonts-jetbrains-mono")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ov_control_scripts})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

if(OV_BUILD_TESTS)
  enable_testing()
  add_test(NAME deb_package COMMAND "${CMAKE_SOURCE_DIR}/tests/package/deb_package_test.sh" "${CMAKE_BINARY_DIR}" "${PROJECT_VERSION}")
  set_tests_properties(deb_package PROPERTIES TIMEOUT 600 ENVIRONMENT "${OV_TEST_ENVIRONMENT}")
endif()
