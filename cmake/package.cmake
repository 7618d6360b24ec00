# The Debian package: `cmake --build build --target package` (CPack) writes
# build/lendrix-assistant_<version>_amd64.deb, everything under /usr.
#
# src/CMakeLists.txt installs the program, its kit library and the gtk module;
# this file installs what a desktop, a software centre and Debian want beside
# them: the desktop entry and its icons, the AppStream entry, the man page, the
# copyright file and the changelog. `cmake --install` installs them too.

set(LDX_HOMEPAGE "https://www.lendrix.com" CACHE STRING "The program's home page, named by the package and the software-centre entry")
set(LDX_SCREENSHOT_URL "${LDX_HOMEPAGE}/assistant/screenshots" CACHE STRING
    "Where the README's screenshots (docs/screenshots/*.png) are published, for software centres")
set(LDX_PACKAGE_MAINTAINER "Lendrix <assistant@lendrix.com>" CACHE STRING "The package's maintainer")
set(LDX_PROJECT_LICENSE "LicenseRef-proprietary")
# The release project() names. Its date goes into the changelog and the
# software-centre entry, in the two forms they want: change both together.
set(LDX_RELEASE_DATE 2026-12-16)
set(LDX_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 00:00:00 +0000")

set(LDX_PACKAGE_NAME lendrix-assistant)
set(LDX_DATA ${CMAKE_SOURCE_DIR}/data)
set(LDX_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${LDX_PACKAGE_FILES})
include(GNUInstallDirs)

configure_file(${LDX_DATA}/com.lendrix.assistant.metainfo.xml.in
               ${LDX_PACKAGE_FILES}/com.lendrix.assistant.metainfo.xml @ONLY)
configure_file(${LDX_DATA}/copyright.in ${LDX_PACKAGE_FILES}/copyright @ONLY)
configure_file(${LDX_DATA}/changelog.in ${LDX_PACKAGE_FILES}/changelog.in @ONLY)

# Man pages and changelogs go compressed the way Debian wants them: best
# compression, no file name or time in the header, so that two builds of one
# source give the same package.
find_program(LDX_GZIP gzip REQUIRED)
set(LDX_PACKAGE_OUTPUTS)
function(ldx_gzip source output)
  add_custom_command(OUTPUT ${output}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    COMMAND ${LDX_GZIP} -9nf ${output}
    DEPENDS ${source} VERBATIM)
  set(LDX_PACKAGE_OUTPUTS ${LDX_PACKAGE_OUTPUTS} ${output}.gz PARENT_SCOPE)
endfunction()
ldx_gzip(${LDX_DATA}/ldx-assistant.1 ${LDX_PACKAGE_FILES}/ldx-assistant.1)
ldx_gzip(${LDX_PACKAGE_FILES}/changelog.in ${LDX_PACKAGE_FILES}/changelog)

# The bitmap icons are drawn from the SVG at build time, so the SVG stays the
# only picture of the icon there is and the sizes cannot drift from it.
set(LDX_ICON_SIZES 48 64 128 256)
find_program(LDX_RSVG_CONVERT rsvg-convert)
if(LDX_RSVG_CONVERT)
  foreach(size ${LDX_ICON_SIZES})
    set(png ${LDX_PACKAGE_FILES}/icons/${size}x${size}/${LDX_PACKAGE_NAME}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LDX_PACKAGE_FILES}/icons/${size}x${size}
      COMMAND ${LDX_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${LDX_DATA}/${LDX_PACKAGE_NAME}.svg
      DEPENDS ${LDX_DATA}/${LDX_PACKAGE_NAME}.svg VERBATIM)
    list(APPEND LDX_PACKAGE_OUTPUTS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  list(JOIN LDX_ICON_SIZES ", " sizes)
  message(STATUS "ldx: icons: the SVG and PNGs of ${sizes} pixels")
else()
  message(STATUS "ldx: icons: the SVG only, NO PNGs (rsvg-convert not found; the package test fails)")
endif()
add_custom_target(ldx_package_files ALL DEPENDS ${LDX_PACKAGE_OUTPUTS})

install(FILES ${LDX_DATA}/${LDX_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LDX_DATA}/${LDX_PACKAGE_NAME}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${LDX_PACKAGE_FILES}/com.lendrix.assistant.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LDX_PACKAGE_FILES}/ldx-assistant.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LDX_PACKAGE_FILES}/copyright ${LDX_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${LDX_PACKAGE_NAME})

# --- CPack -----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LDX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Lendrix)
set(CPACK_PACKAGE_CONTACT ${LDX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lendrix marketplace seller's assistant for game account rentals")
set(CPACK_PACKAGE_DESCRIPTION
"The desktop assistant that sellers on the Lendrix game-account rental
marketplace use to put an Honor of Kings account up for rent: it signs in to
the marketplace, reads the role, its heroes and skins from the game's web
services after a QQ sign-in in its own browser, and publishes the listing with
the rental terms and screenshots.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LDX_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The headless browser opens libxml2 only when it first reads a page (dlopen),
# so dpkg-shlibdeps cannot see it. The windows draw their Chinese with
# WenQuanYi Micro Hei and name no other font: an install without it shows every
# label as boxes, so it is a dependency, not a recommendation. WebKit runs the
# pages' web process in bubblewrap with xdg-dbus-proxy in front of the buses,
# both started by path.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxml2, fonts-wqy-microhei, bubblewrap, xdg-dbus-proxy")
include(CPack)
