# The Debian package: `cpack -G DEB` in the build folder (tools/setup.sh
# package). Its dependencies are read from the libraries the program links.
find_program(GZIP gzip REQUIRED)

# Debian wants its documentation compressed, reproducibly (-n: no time stamp).
function(ampora_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${GZIP} -9 -n -c ${source} > ${output}
        DEPENDS ${source} VERBATIM)
endfunction()
set(AMPORA_DEB_DIR ${CMAKE_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${AMPORA_DEB_DIR})
ampora_gzip(${CMAKE_CURRENT_LIST_DIR}/ampora.1 ${AMPORA_DEB_DIR}/ampora.1.gz)
ampora_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${AMPORA_DEB_DIR}/changelog.gz)
add_custom_target(ampora_docs ALL DEPENDS ${AMPORA_DEB_DIR}/ampora.1.gz ${AMPORA_DEB_DIR}/changelog.gz)

install(FILES ${AMPORA_DEB_DIR}/ampora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# ampora-app is what ampora starts for the window; its page is ampora's.
install(FILES ${AMPORA_DEB_DIR}/ampora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME ampora-app.1.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${AMPORA_DEB_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ampora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ampora)
set(CPACK_PACKAGE_VENDOR Quenlor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenlor <packaging@quenlor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor, switch and record Kelvane Power bench power units")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quenlor.example)
# The synopsis line is the summary above; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quenlor Ampora talks to Kelvane Power 500 and 600 USB bench power units. It
shows the unit's live status, switches its output, records up to five
quantities at a chosen sample rate with a live, zoomable plot, saves the
recordings and opens them again, edits the unit's settings and updates its
firmware. From the command line it prints, exports as CSV and summarises
recordings.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (buttons, file dialogs) in the chosen language; the program
# does not link them, so the library scan cannot find them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
