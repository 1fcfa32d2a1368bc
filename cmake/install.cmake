# zelbor as a Unix tool: `cmake --install` puts the program, its man page,
# the README and changelog and the bash completion in place; the
# `uninstall` target takes away what the last install put there; CPack
# makes a Debian package of the same files (`make package`).
include(GNUInstallDirs)

# Installing and packaging build nothing: `make install` and `make package`
# build the program and its man page first, and the package is made from
# those alone instead of the whole test build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_SKIP_PACKAGE_ALL_DEPENDENCY ON)

set(ZELBOR_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/zelbor.1)

install(TARGETS zelbor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZELBOR_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links find them.
file(GLOB ZELBOR_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/screenshots/*.svg)
install(FILES ${ZELBOR_PICTURES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/screenshots)
# bash-completion looks for a command's completion under this name in
# every share/ of XDG_DATA_DIRS, /usr/local/share included.
install(FILES scripts/completion/zelbor.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelbor)

# The man page is checked whenever it changes, so that it cannot rot: a
# warning of mandoc's lint or of groff's fails the build.
find_program(ZELBOR_MANDOC mandoc)
find_program(ZELBOR_GROFF groff)
if(ZELBOR_MANDOC OR ZELBOR_GROFF)
  set(stamp ${PROJECT_BINARY_DIR}/zelbor.1.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${ZELBOR_MANDOC} -DGROFF=${ZELBOR_GROFF}
            -DPAGE=${ZELBOR_MAN_PAGE} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_man_page.cmake
    DEPENDS ${ZELBOR_MAN_PAGE} ${PROJECT_SOURCE_DIR}/cmake/check_man_page.cmake
    COMMENT "Checking the man page zelbor.1")
  add_custom_target(zelbor_man_page ALL DEPENDS ${stamp})
else()
  message(STATUS "Neither mandoc nor groff found: the man page is installed unchecked")
  add_custom_target(zelbor_man_page)
endif()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the files of the last install")

# The Debian package: the same files under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelbor)
set(CPACK_PACKAGE_VENDOR "The zelbor developers")
set(CPACK_PACKAGE_CONTACT "The zelbor developers <zelbor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "protects floppy disks by filling their free space")
set(CPACK_PACKAGE_DESCRIPTION
  "zelbor fills every free unit of a FAT12/FAT16 floppy disk or image with one\n"
  "read-only, hidden protection file, so that nothing new, and so no virus, can\n"
  "be written onto it. The protection can be removed again, or renewed when the\n"
  "disk has gained free space. It is a full-screen 80x25 text program in German\n"
  "with a live occupancy map of the disk, and it also works from the command\n"
  "line on whole folders of images.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, ncursesw's runtime among them, as
# dpkg-shlibdeps finds them; without it the names on Debian 12 and later.
# CPack picks the program out with the file utility before it asks
# dpkg-shlibdeps, and stops when file is missing, as it is on a minimal
# system that has dpkg-dev.
find_program(ZELBOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZELBOR_FILE_UTILITY file)
if(ZELBOR_DPKG_SHLIBDEPS AND ZELBOR_FILE_UTILITY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mtools")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosfstools, bash-completion")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/")
# What Debian asks of a package beyond the installed files (a compressed
# man page, the copyright file, a changelog.gz), done on the staged files.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_package_files.cmake)
set(CPACK_ZELBOR_COPYRIGHT ${PROJECT_SOURCE_DIR}/docs/copyright)
# The release's date, as the man page's title line gives it.
set(CPACK_ZELBOR_RELEASE_DATE "Thu, 31 Dec 2026 00:00:00 +0000")
include(CPack)
