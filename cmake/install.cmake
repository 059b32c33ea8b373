# Installing and packaging: `cmake --install BUILD --prefix DIR` puts the
# programs in DIR/bin, korvane.dat in DIR/share/korvane (where the programs
# look beside ../share/korvane), the manual pages, the bash completion, the
# copyright and changelog in DIR/share/doc/korvane, and, with the window
# program, its desktop entry, AppStream metainfo and icons. `cpack -G DEB`
# (make deb) turns the same tree into a Debian package under /usr.
# Included at the end of CMakeLists.txt, once every target exists.
include(GNUInstallDirs)

set(KV_DIST ${CMAKE_SOURCE_DIR}/dist)
set(KV_GEN ${CMAKE_BINARY_DIR}/dist)

# Manual pages carry the version; they are installed compressed, as Debian
# keeps them.
set(KV_VERSION ${PROJECT_VERSION})  # for @KV_VERSION@ in the pages
set(KV_MAN_PAGES korvane-cli korvane-mkgame)
if(TARGET korvane)
  list(APPEND KV_MAN_PAGES korvane)
endif()
set(KV_MAN_OUTPUTS)
foreach(page ${KV_MAN_PAGES})
  configure_file(${KV_DIST}/${page}.1 ${KV_GEN}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${KV_GEN}/${page}.1.gz
    COMMAND gzip -9nc ${KV_GEN}/${page}.1 > ${KV_GEN}/${page}.1.gz
    DEPENDS ${KV_GEN}/${page}.1 ${KV_DIST}/${page}.1
    COMMENT "Compressing the manual page ${page}.1")
  list(APPEND KV_MAN_OUTPUTS ${KV_GEN}/${page}.1.gz)
endforeach()
add_custom_target(korvane_man ALL DEPENDS ${KV_MAN_OUTPUTS})

# The icon, drawn from the sample game's first room by the core itself.
add_executable(korvane-mkicon ${CMAKE_SOURCE_DIR}/tools/mkicon.cpp)
target_link_libraries(korvane-mkicon korvane_core)
set(KV_ICON_SIZES 16 32 48 64 128 256)
set(KV_ICONS)
foreach(size ${KV_ICON_SIZES})
  add_custom_command(OUTPUT ${KV_GEN}/icon-${size}.png
    COMMAND korvane-mkicon ${CMAKE_BINARY_DIR}/sample ${size} ${KV_GEN}/icon-${size}.png
    DEPENDS korvane-mkicon ${CMAKE_BINARY_DIR}/sample/.stamp
    COMMENT "Drawing the ${size} x ${size} icon")
  list(APPEND KV_ICONS ${KV_GEN}/icon-${size}.png)
endforeach()
add_custom_target(korvane_icons ALL DEPENDS ${KV_ICONS})

# The project's name and address as the package's maintainer: a placeholder
# until the project has an address of its own (docs/packaging.md, Placeholders).
set(KV_MAINTAINER "KORVANE developers <korvane@example.org>")

# The changelog, made from CHANGELOG.md in the form Debian's tools read, and
# compressed as Debian keeps it; the release date of the newest entry for
# the metainfo.
add_custom_command(OUTPUT ${KV_GEN}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/CHANGELOG.md -DOUT=${KV_GEN}/changelog
          -DPACKAGE=korvane -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${KV_MAINTAINER}"
          -P ${CMAKE_SOURCE_DIR}/cmake/changelog.cmake
  COMMAND gzip -9nf ${KV_GEN}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/changelog.cmake
  COMMENT "Making the changelog" VERBATIM)
add_custom_target(korvane_changelog ALL DEPENDS ${KV_GEN}/changelog.gz)
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md KV_RELEASE_LINE REGEX "^## [^ ]+ \\(" LIMIT_COUNT 1)
string(REGEX REPLACE "^## [^ ]+ \\(([0-9-]+)\\).*" "\\1" KV_RELEASE_DATE "${KV_RELEASE_LINE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
configure_file(${KV_DIST}/korvane.metainfo.xml.in ${KV_GEN}/org.example.korvane.metainfo.xml @ONLY)

install(TARGETS korvane-cli korvane-mkgame RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KV_DIST}/copyright ${KV_GEN}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/korvane.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane)
foreach(page ${KV_MAN_PAGES})
  install(FILES ${KV_GEN}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${KV_DIST}/korvane-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME korvane-cli)

if(TARGET korvane)
  install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${KV_DIST}/korvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KV_GEN}/org.example.korvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size ${KV_ICON_SIZES})
    install(FILES ${KV_GEN}/icon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME korvane.png)
  endforeach()
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and extractor of classic adventure game resources")
set(CPACK_PACKAGE_DESCRIPTION
    "Lists the rooms, costumes, scripts, sounds, fonts and digital sounds of the\n\
resource files of nine generations of classic adventure games, and shows,\n\
plays or exports each one: korvane is the window, korvane-cli the\n\
command-line tool (text or JSON output, PNG, PCX, MIDI and WAV export).\n\
Game files are only ever read.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time libraries come from the programs themselves (dpkg-shlibdeps);
# MIDI playback and export sound best with the freepats patches.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS freepats)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The install and package tests need to know where the tools are.
if(TARGET test_install)
  set(KV_HAVE_WINDOW 0)
  if(TARGET korvane)
    set(KV_HAVE_WINDOW 1)
  endif()
  target_compile_definitions(test_install PRIVATE
    KV_CMAKE="${CMAKE_COMMAND}" KV_CPACK="${CMAKE_CPACK_COMMAND}"
    KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_HAVE_WINDOW=${KV_HAVE_WINDOW}
    KV_HARDENED=$<BOOL:${KV_HARDEN}>
    # Fortified calls come with optimisation only: not in Debug builds.
    KV_FORTIFIED=$<AND:$<BOOL:${KV_HARDEN}>,$<NOT:$<BOOL:${KV_SANITIZE}>>,$<NOT:$<CONFIG:Debug>>>)
  add_dependencies(test_install korvane_man korvane_icons korvane_dat korvane_changelog korvane-mkgame)
  if(TARGET korvane)
    add_dependencies(test_install korvane)
  endif()
endif()
