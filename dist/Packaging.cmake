# The Debian package, made by cpack from the install rules: one package per install component,
# with dependencies worked out from the shared libraries the programs and their modules load
# (the sound and print modules are the reader's: installed with it, they bring the multimedia,
# sound file and printing libraries into its dependencies). The reader's component is
# "reader" (package qbv); a later plugin installs into a component of its own,
# listed in CPACK_COMPONENTS_ALL with cpack_add_component(NAME DEPENDS reader), and becomes
# package qbv-NAME depending on qbv.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qbv)
set(CPACK_PACKAGE_VENDOR "qbv")
set(CPACK_PACKAGE_CONTACT "qbv maintainers <qbv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for compiled HTML e-books, and the tool that makes them")
set(CPACK_PACKAGE_DESCRIPTION
    "qbv shows books of HTML pages, pictures and sounds compiled into one file, in the window
the book describes, with a contents tree, a keyword index and a full-text search. qbc compiles
a folder of pages into such a book and looks inside books.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL reader webengine)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_READER_PACKAGE_NAME qbv)
# Qt's plugins are loaded, not linked, so the libraries cannot say them: the Wayland platform,
# the pictures in SVG, the X11 platform's extras.
set(CPACK_DEBIAN_READER_PACKAGE_RECOMMENDS "qt6-wayland, libqt6svg6, qt6-qpa-plugins")

# The web page engine: the reader loads it only when --engine=web or a book's ENGINE=web asks.
set(CPACK_DEBIAN_WEBENGINE_PACKAGE_NAME qbv-webengine)
set(CPACK_DEBIAN_WEBENGINE_PACKAGE_SECTION text)

include(CPack)
cpack_add_component(reader DISPLAY_NAME "qbv and qbc" REQUIRED
    DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
cpack_add_component(webengine DISPLAY_NAME "qbv's web page engine" DEPENDS reader
    DESCRIPTION "A second page engine for qbv on Qt's web engine, for pages whose layout the
reader's own text engine can only approximate (floats, flex, grid, positioning). qbv uses it when
started with --engine=web or when a book's settings say ENGINE=web.")
