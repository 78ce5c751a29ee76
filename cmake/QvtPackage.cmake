# Desktop integration and the Debian package (cpack -G DEB).
install(FILES packaging/de.moxt.Eignerbruecke.desktop packaging/de.moxt.MOXTHilfe.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/de.moxt.moxthilfe-zpx.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(icon eignerbruecke moxthilfe)
  if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/${icon}.svg)
    install(FILES packaging/${icon}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endforeach()

set(CPACK_PACKAGE_NAME "eignerbruecke")
set(CPACK_PACKAGE_VENDOR "MOXT")
set(CPACK_PACKAGE_CONTACT "MOXT <info@moxt.de>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Eigentümer aus CAD oder NAS-Dateien nach GEObüro SQL übertragen; Hilfe-Betrachter MOXTHilfe")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
# The Qt, libxml2, zlib, libjpeg and ODBC libraries the executables link to are found by
# dpkg-shlibdeps; the drivers, fonts and Qt translations they load at run time are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsqliteodbc, tdsodbc, odbcinst, fonts-liberation2, fonts-dejavu-core, qt6-qpa-plugins, qt6-translations-l10n, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
