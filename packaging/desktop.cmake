# What desktops and software centres find of the programs: the window
# program's icon as PNG in the hicolor sizes, rendered from res/karvo-scan.svg
# at build time, and the AppStream metainfo of each package, with the
# release of the packages' changelog. Included by the top-level CMakeLists;
# run as a script (cmake -DKARVO_SOURCE=DIR -DKARVO_VERSION=V
# -DKARVO_METAINFO_OUT=DIR [-DKARVO_SCREENSHOT_URL=URL] -P desktop.cmake)
# it only makes the metainfo files into KARVO_METAINFO_OUT.

set(KARVO_METAINFO_IDS org.karvo_scan.karvo_scan org.karvo_scan.karvo_read)

# The date of the first sign-off line of a Debian changelog
# (" -- NAME  Fri, 25 Dec 2026 00:00:00 +0000") as YYYY-MM-DD.
function(karvo_changelog_date out changelog)
  set(date_form "([A-Z][a-z][a-z]), +([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  file(STRINGS "${changelog}" signoffs REGEX "^ -- .*  ${date_form}")
  list(GET signoffs 0 signoff)
  if(NOT signoff MATCHES "  ${date_form}")
    message(FATAL_ERROR "${changelog} has no sign-off line with its date (\" -- NAME  Day, DD Mon YYYY HH:MM:SS +ZZZZ\")")
  endif()
  set(day ${CMAKE_MATCH_2})
  set(year ${CMAKE_MATCH_4})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_3} month)
  if(month EQUAL -1)
    message(FATAL_ERROR "${changelog}: \"${CMAKE_MATCH_3}\" in its sign-off line is not a month")
  endif()
  math(EXPR month "${month} + 1")
  foreach(part day month)
    string(LENGTH "${${part}}" length)
    if(length EQUAL 1)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()

# Makes the metainfo files of both packages into folder, for KARVO_VERSION,
# with the screenshot where KARVO_SCREENSHOT_URL says it is published.
function(karvo_configure_metainfo folder)
  karvo_changelog_date(KARVO_RELEASE_DATE "${KARVO_SOURCE}/packaging/changelog.in")
  set(KARVO_METAINFO_SCREENSHOTS "")
  if(KARVO_SCREENSHOT_URL)
    if(NOT KARVO_SCREENSHOT_URL MATCHES "^https://[^ <>\"]+$")
      message(FATAL_ERROR "KARVO_SCREENSHOT_URL is not an https:// address: ${KARVO_SCREENSHOT_URL}")
    endif()
    string(REPLACE "&" "&amp;" url "${KARVO_SCREENSHOT_URL}")
    # The picture's size, from its PNG header (width and height after the
    # signature and the IHDR chunk's length and type).
    file(READ "${KARVO_SOURCE}/docs/screenshot.png" header HEX OFFSET 16 LIMIT 8)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    string(CONCAT KARVO_METAINFO_SCREENSHOTS "\n"
      "  <screenshots>\n"
      "    <screenshot type=\"default\">\n"
      "      <caption>Both channels of the simulated instrument on the scope screen</caption>\n"
      "      <image type=\"source\" width=\"${width}\" height=\"${height}\">${url}</image>\n"
      "    </screenshot>\n"
      "  </screenshots>")
  endif()
  foreach(id ${KARVO_METAINFO_IDS})
    configure_file("${KARVO_SOURCE}/res/${id}.metainfo.xml.in" "${folder}/${id}.metainfo.xml" @ONLY)
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  karvo_configure_metainfo("${KARVO_METAINFO_OUT}")
  return()
endif()

set(KARVO_SCREENSHOT_URL "" CACHE STRING
  "https:// address where docs/screenshot.png is published, for the AppStream metainfo (empty: no screenshot)")
option(KARVO_PNG_ICONS "Render the PNG icons from the SVG at build time (needs rsvg-convert)" ON)

set(KARVO_SOURCE ${CMAKE_SOURCE_DIR})
karvo_configure_metainfo(${CMAKE_BINARY_DIR}/metainfo)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.in)
install(FILES ${CMAKE_BINARY_DIR}/metainfo/org.karvo_scan.karvo_scan.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT karvo-scan)
install(FILES ${CMAKE_BINARY_DIR}/metainfo/org.karvo_scan.karvo_read.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT karvo-read)

if(KARVO_PNG_ICONS)
  find_program(KARVO_RSVG_CONVERT rsvg-convert)
  if(NOT KARVO_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is needed to render the PNG icons from res/karvo-scan.svg "
      "(Debian: apt-get install librsvg2-bin, which scripts/setup-debian installs), "
      "or configure with -DKARVO_PNG_ICONS=OFF to install the SVG icon alone")
  endif()
  set(icons "")
  foreach(size 16 22 24 32 48 64 128 256)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/karvo-scan.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${KARVO_RSVG_CONVERT} --width=${size} --height=${size} --format=png
        --output=${icon} ${CMAKE_SOURCE_DIR}/res/karvo-scan.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/res/karvo-scan.svg
      COMMENT "Rendering the ${size}x${size} icon")
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      COMPONENT karvo-scan)
    list(APPEND icons ${icon})
  endforeach()
  add_custom_target(karvo_icons ALL DEPENDS ${icons})
endif()
