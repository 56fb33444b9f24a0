# Install rules and the Debian package. Everything installed is generated from the build
# settings and the product's settings (context/CMakeLists.txt); nothing binary is committed.
#
#   <prefix>/bin/<program>
#   <prefix>/share/applications/<identifier>.desktop
#   <prefix>/share/metainfo/<identifier>.metainfo.xml
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/<identifier>.png
#   <prefix>/lib/<slug>/      what the program loads at run time: the page extension
if(NOT TARGET ovrin-orbit-pad OR NOT DEFINED OVRIN_PRODUCT_NAME)
  message(STATUS "packaging: the program or the context is not there yet; no install rules")
  return()
endif()

include(GNUInstallDirs)

set(OVRIN_PROGRAM ovrin-orbit-pad)
# Files the program loads at run time go here, relative to the prefix, and are to be found from
# the program's own location: <exe dir>/../lib/<slug> installed, <build>/lib/<slug> in the build.
set(OVRIN_INSTALL_RUNTIME_DIR lib/${OVRIN_SLUG})
set(OVRIN_BUILD_RUNTIME_DIR ${CMAKE_BINARY_DIR}/lib/${OVRIN_SLUG})
# The shell has no GTK application id, so GTK names its windows' class after the program: the
# program's name with its first letter in upper case.
string(SUBSTRING ${OVRIN_PROGRAM} 0 1 first)
string(SUBSTRING ${OVRIN_PROGRAM} 1 -1 rest)
string(TOUPPER ${first} first)
set(OVRIN_WM_CLASS ${first}${rest})
set(OVRIN_PACKAGE_LONG_DESCRIPTION
    "The desktop shell of one panel of the platform: its window on the panel's page, further \
windows, speech, a self-updater, and a sign-in shared with the maker's other desktop apps.")

# The metadata's release entry wants a date: the day of the build (SOURCE_DATE_EPOCH, when set,
# makes it reproducible).
string(TIMESTAMP OVRIN_RELEASE_DATE "%Y-%m-%d" UTC)

set(generated ${CMAKE_BINARY_DIR}/packaging)
set(OVRIN_DESKTOP_ENTRY ${generated}/${OVRIN_APP_IDENTIFIER}.desktop)
set(OVRIN_METAINFO ${generated}/${OVRIN_APP_IDENTIFIER}.metainfo.xml)
configure_file(packaging/launcher.desktop.in ${OVRIN_DESKTOP_ENTRY} @ONLY)
configure_file(packaging/metainfo.xml.in ${OVRIN_METAINFO} @ONLY)

install(TARGETS ovrin-orbit-pad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ovrin_page_extension LIBRARY DESTINATION ${OVRIN_INSTALL_RUNTIME_DIR})
install(FILES ${OVRIN_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OVRIN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN LISTS OVRIN_THEME_ICONS)
  string(REPLACE "=" ";" icon ${icon})
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${OVRIN_ICON_DIR}/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${OVRIN_APP_IDENTIFIER}.png)
endforeach()

# The validators of the desktop's menu and software centres, run by CTest.
add_test(NAME packaging.desktop_entry COMMAND desktop-file-validate ${OVRIN_DESKTOP_ENTRY})
add_test(NAME packaging.metainfo COMMAND appstreamcli validate --no-net --explain ${OVRIN_METAINFO})

# The Debian package (scripts/package). Debian package names allow no "_", so the package is
# named after the program rather than the package name of the product's settings.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${OVRIN_PROGRAM})
set(CPACK_PACKAGE_VERSION ${OVRIN_PRODUCT_VERSION})
set(CPACK_PACKAGE_VENDOR ${OVRIN_PRODUCT_AUTHORS})
set(CPACK_PACKAGE_CONTACT "${OVRIN_PRODUCT_AUTHORS} <desktop@${OVRIN_MAKER_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${OVRIN_PRODUCT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION ${OVRIN_PACKAGE_LONG_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://${OVRIN_WEB_HOST}/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# WebKit reaches https pages through GIO's TLS module, which no library links to.
set(CPACK_DEBIAN_PACKAGE_DEPENDS glib-networking)
include(CPack)
