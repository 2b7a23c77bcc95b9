# The fonts the tests draw with: a fontconfig file of our own (tests/support/fonts/fonts.conf.in)
# that admits only the font files of the packages below, all of which scripts/install-deps
# installs, so that pictures and roads come out the same whatever else a machine has installed
# (fonts-noto-mono or fonts-dejavu-extra, say, which would otherwise take the generic families,
# stand in for missing glyphs or give a face its own oblique). DejaVu's core faces are the
# ligature-free monospace some tests name, and stand in for the symbols Noto Sans lacks. Every
# ctest registration adds OV_TEST_ENVIRONMENT to its ENVIRONMENT; FC_LANG keeps the user's locale
# out of fontconfig's choices too.
set(OV_TEST_FONT_PACKAGES fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-jetbrains-mono fonts-dejavu-core)

execute_process(COMMAND dpkg-query -L ${OV_TEST_FONT_PACKAGES}
                OUTPUT_VARIABLE ov_font_listing ERROR_VARIABLE ov_font_errors RESULT_VARIABLE ov_font_result)
if(NOT ov_font_result EQUAL 0)
  message(WARNING "The test fonts are not all installed (scripts/install-deps installs them): ${ov_font_errors}")
endif()
string(REPLACE "\n" ";" ov_font_listing "${ov_font_listing}")
list(FILTER ov_font_listing INCLUDE REGEX "\\.(ttf|otf|ttc)$")
list(SORT ov_font_listing)
set(ov_font_dirs)
set(OV_TEST_FONT_FILES "")
foreach(file IN LISTS ov_font_listing)
  get_filename_component(dir "${file}" DIRECTORY)
  list(APPEND ov_font_dirs "${dir}")
  string(APPEND OV_TEST_FONT_FILES "      <glob>${file}</glob>\n")
endforeach()
list(REMOVE_DUPLICATES ov_font_dirs)
set(OV_TEST_FONT_DIRS "")
foreach(dir IN LISTS ov_font_dirs)
  string(APPEND OV_TEST_FONT_DIRS "  <dir>${dir}</dir>\n")
endforeach()
# A package updated (or installed) later configures the build again.
foreach(package IN LISTS OV_TEST_FONT_PACKAGES)
  if(EXISTS "/var/lib/dpkg/info/${package}.list")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "/var/lib/dpkg/info/${package}.list")
  endif()
endforeach()
list(JOIN OV_TEST_FONT_PACKAGES ", " OV_TEST_FONT_PACKAGES)

set(OV_TEST_FONTS_CONF "${CMAKE_BINARY_DIR}/tests/fonts/fonts.conf")
configure_file("${CMAKE_SOURCE_DIR}/tests/support/fonts/fonts.conf.in" "${OV_TEST_FONTS_CONF}" @ONLY)
set(OV_TEST_ENVIRONMENT "FONTCONFIG_FILE=${OV_TEST_FONTS_CONF};FC_LANG=en")
