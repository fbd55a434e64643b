# What a sysop's installation holds besides the programs, and the Debian
# package of it all (`cpack -G DEB` in the build directory, or the `package`
# target).

# Manual pages: every docs/man/*.1 with the release of project(VERSION) in
# its title line, compressed as Debian keeps them.
file(GLOB MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(MAN_PAGES_GZ "")
foreach(page ${MAN_PAGES})
  get_filename_component(page_name ${page} NAME)
  set(page_text ${CMAKE_BINARY_DIR}/man/${page_name})
  configure_file(${page} ${page_text} @ONLY)
  set(page_gz ${CMAKE_BINARY_DIR}/man/${page_name}.gz)
  add_custom_command(OUTPUT ${page_gz}
    COMMAND gzip -9 -n -c ${page_text} > ${page_gz}
    DEPENDS ${page_text} VERBATIM)
  list(APPEND MAN_PAGES_GZ ${page_gz})
endforeach()
add_custom_target(manpages ALL DEPENDS ${MAN_PAGES_GZ})
install(FILES ${MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A sample configuration for the packaged layout: forms and netmail in the
# door directory, the example screens where the package puts them.
set(SAMPLE_CONFIG ${CMAKE_BINARY_DIR}/SetVorn.CFG)
add_custom_command(OUTPUT ${SAMPLE_CONFIG}
  COMMAND mkdropfiles setup ${SAMPLE_CONFIG}
    --form-dir /var/lib/vorn/forms --netmail-dir /var/lib/vorn/netmail
    --ansi-dir /usr/share/vorn/screens --zone 2 --net 280 --node 1
  DEPENDS mkdropfiles VERBATIM)
add_custom_target(sample_config ALL DEPENDS ${SAMPLE_CONFIG})

file(GLOB EXAMPLE_SCREENS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.ans)
# One example of each drop file: DORINFO1.DEF, DOOR32.SYS of each kind,
# DOOR.SYS, CHAIN.TXT and BBSDEV.DRP (made with mkdropfiles).
file(GLOB EXAMPLE_DROP_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.def ${CMAKE_SOURCE_DIR}/examples/*.sys
  ${CMAKE_SOURCE_DIR}/examples/*.txt ${CMAKE_SOURCE_DIR}/examples/*.drp)
install(FILES ${EXAMPLE_SCREENS} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorn/screens)
install(FILES ${EXAMPLE_DROP_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorn/drop-files)
install(FILES ${SAMPLE_CONFIG} DESTINATION ${CMAKE_INSTALL_DATADIR}/vorn)
file(GLOB MANUAL_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB MANUAL_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/images/*.png)
install(FILES ${MANUAL_IMAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/images)

# What the Debian package holds outside the installation prefix: the door
# directory (VORN_DIR) with the form and netmail directories the sample
# configuration names, and the rotation of its error logs. A component of
# its own, left out of `cmake --install`, so that an install under a prefix
# writes under that prefix only. The sysop gives the directories to the user
# the BBS runs doors as. The forms and the netmail name donors: only the
# owner and the group (the sysop's, and the mail tosser's) may list them.
install(DIRECTORY DESTINATION ${VORN_DOOR_DIR} COMPONENT system EXCLUDE_FROM_ALL
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
foreach(door_dir ${VORN_DOOR_DIR}/forms ${VORN_DOOR_DIR}/netmail)
  install(DIRECTORY DESTINATION ${door_dir} COMPONENT system EXCLUDE_FROM_ALL
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE)
endforeach()
set(LOGROTATE_ENTRY ${CMAKE_BINARY_DIR}/logrotate/vorn)
configure_file(${CMAKE_SOURCE_DIR}/packaging/logrotate.in ${LOGROTATE_ENTRY} @ONLY)
install(FILES ${LOGROTATE_ENTRY} DESTINATION /etc/logrotate.d COMPONENT system EXCLUDE_FROM_ALL)

# Debian's own files: the copyright and the changelog (a native package's,
# compressed as Debian keeps it).
# Its newest entry carries the release of project(VERSION).
set(CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CHANGELOG} @ONLY)
set(CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${CHANGELOG} > ${CHANGELOG_GZ}
  DEPENDS ${CHANGELOG} VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CHANGELOG_GZ})
install(FILES ${CHANGELOG_GZ} ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# vorn-run's settings, the sysop's to edit: the door entry stays short.
set(VORN_RUN_SETTINGS ${CMAKE_BINARY_DIR}/etc/vorn-run.conf)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vorn-run.conf.in ${VORN_RUN_SETTINGS} @ONLY)
install(FILES ${VORN_RUN_SETTINGS} DESTINATION /etc/vorn COMPONENT system EXCLUDE_FROM_ALL)
set(CONFFILES ${CMAKE_BINARY_DIR}/debian/conffiles)
file(WRITE ${CONFFILES} "/etc/logrotate.d/vorn\n/etc/vorn/vorn-run.conf\n")
# Purging the package removes the door directory; removing it does not.
set(POSTRM ${CMAKE_BINARY_DIR}/debian/postrm)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postrm.in ${POSTRM} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What lintian says of the package on purpose, each with its reason.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION /usr/share/lintian/overrides
  RENAME vorn COMPONENT system EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "donor registration door for Dutch BBSes")
set(CPACK_PACKAGE_DESCRIPTION "vorn is a BBS door that asks a caller, in Dutch, to become a donor of the
BBS, saves the donor form and announces it to the sysop as a FidoNet
netmail. With its setup program setvorn, vorn-run (the door entry for
today's BBS packages, which reads their drop files), vorn-forms (the list
of registrations), vorn-watch (the sysop's screen of a running call, from
any terminal) and mkdropfiles (drop files from readable values).")
set(VORN_PACKAGE_MAINTAINER "vorn maintainers <maintainers@users.noreply.c-seed-b35eb152.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VORN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORN_PACKAGE_MAINTAINER}")
# Both the installation and the package's system files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vorn;ALL;/;${CMAKE_BINARY_DIR};vorn;system;/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CONFFILES} ${POSTRM})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' package names from dpkg-shlibdeps (dpkg-dev) when it is
# there; otherwise the names this build links against on Debian.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libncursesw6, libtinfo6")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
