# Installing on a Linux desktop. Each program finds its own files beside its executable (the
# program folder), so the executables and what they read live together in one application
# folder, P/lib/eignerbruecke; P/bin holds links to the executables there. The executable's
# folder is taken from /proc/self/exe, which resolves the link.
include(GNUInstallDirs)
set(QVT_INSTALL_APPDIR "lib/eignerbruecke")
# In the build folder the programs and their files share the folder of Eignerbruecke.
set(QVT_APP_DIR "${CMAKE_BINARY_DIR}/transfer")

# qvt_install_program(<target>): the executable into the application folder and a link in bin.
function(qvt_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${QVT_INSTALL_APPDIR})
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(CREATE_LINK \"../${QVT_INSTALL_APPDIR}/${target}\" \"\${bindir}/${target}\" SYMBOLIC)
    message(STATUS \"Installing: \${bindir}/${target} -> ../${QVT_INSTALL_APPDIR}/${target}\")")
endfunction()

# qvt_install_data(<file>...): files the programs read beside themselves.
function(qvt_install_data)
  install(FILES ${ARGN} DESTINATION ${QVT_INSTALL_APPDIR})
endfunction()
