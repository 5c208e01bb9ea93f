# Install rules and the Debian package (cpack -G DEB; scripts/package builds and checks it). On
# Windows one program folder holds everything (the installer's, scripts/windows).
include(GNUInstallDirs)
if(WIN32)
  foreach(target tessaline DrovanLink virtual-controller wzdtool)
    if(TARGET ${target})
      install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION .)
    endif()
  endforeach()
  install(FILES help/Help.rtf README.md DESTINATION .)
  install(FILES install/icons/hicolor/scalable/apps/com.vexmoor.Tessaline.svg
          install/windows/tessaline.ico DESTINATION .)
  return()
endif()
set(TESSALINE_APP_ID com.vexmoor.Tessaline)
set(TESSALINE_PROGRAM_DIR lib/tessaline)
set(TESSALINE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tessaline)
set(TESSALINE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tessaline)
set(TESSALINE_RELEASE_DATE 2027-01-04 CACHE STRING "Date of this release (metadata)")
set(TESSALINE_SCREENSHOT_URL "https://vexmoor.com/tessaline/screenshots"
    CACHE STRING "Where the metadata's screenshots (docs/screenshots) are published")

install(TARGETS tessaline RUNTIME DESTINATION ${TESSALINE_PROGRAM_DIR})
foreach(target DrovanLink virtual-controller wzdtool)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${TESSALINE_PROGRAM_DIR}
                              LIBRARY DESTINATION ${TESSALINE_PROGRAM_DIR})
  endif()
endforeach()
install(PROGRAMS install/tessaline-demo DESTINATION ${TESSALINE_PROGRAM_DIR})
install(FILES help/Help.rtf DESTINATION ${TESSALINE_DATA_DIR})
install(FILES install/${TESSALINE_APP_ID}.desktop install/${TESSALINE_APP_ID}.Demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY install/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES install/${TESSALINE_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
configure_file(install/${TESSALINE_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/install/${TESSALINE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${TESSALINE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manuals and the changelog, compressed as Debian keeps them (gzip -9n: the same bytes each time).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(page tessaline wzdtool virtual-controller tessaline-demo)
  set(out ${CMAKE_BINARY_DIR}/install/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/install/man/${page}.1 > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/install/man/${page}.1 VERBATIM)
  list(APPEND compressed ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/install/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/install/changelog VERBATIM)
add_custom_target(install_files ALL DEPENDS ${compressed} ${changelog})
install(FILES ${changelog} install/copyright DESTINATION ${TESSALINE_DOC_DIR})
install(FILES install/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tessaline)
install(FILES README.md DESTINATION ${TESSALINE_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${TESSALINE_DOC_DIR}/docs FILES_MATCHING PATTERN "*.md"
        PATTERN "*.png")

install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  foreach(program tessaline tessaline-demo virtual-controller wzdtool)
    if(EXISTS \"\${prefix}/${TESSALINE_PROGRAM_DIR}/\${program}\")
      file(CREATE_LINK \"../${TESSALINE_PROGRAM_DIR}/\${program}\"
           \"\${prefix}/${CMAKE_INSTALL_BINDIR}/\${program}\" SYMBOLIC)
    endif()
  endforeach()
")

# The Debian package: one package with everything above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VENDOR Vexmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(TESSALINE_MAINTAINER "Vexmoor Tessaline developers <tessaline@vexmoor.com>"
    CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_CONTACT ${TESSALINE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wiring tool for irregularly shaped LED screens")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessaline is a desktop tool for the technicians who build and service
irregularly shaped LED screens. The technician picks an output group of the
controller card, the tool lights LED n of the chain on the real screen, and the
technician clicks the grid cell where it lit; a camera can wire a whole output
at once. The wiring is saved as a design file with the output coordinate
tables that other programs read.

The package holds the tool, its controller library, wzdtool (design files on
the command line), the virtual controller card and the practice command
tessaline-demo.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so that dpkg-shlibdeps cannot see them: the window system plugins, the
# Chinese texts of Qt's own dialogs, and a font with Chinese characters.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-zenhei | fonts-noto-cjk | fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
