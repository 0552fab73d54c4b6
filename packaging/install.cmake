# What `cmake --install` puts under the prefix, and the Debian package CPack makes
# of exactly that. Only tov, the demo writer, their man pages, the documents and
# the bash completion and the lnav format of the logs are installed: no test, benchmark or fuzz target ever is.
include(GNUInstallDirs)

install(TARGETS tov tov-demo-bbs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
find_program(TOV_GZIP gzip REQUIRED)

# Debian wants a changelog beside the copyright; its first entry names the
# version, which must be the project's.
set(TOV_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOV_CHANGELOG})
file(STRINGS ${TOV_CHANGELOG} first_entry LIMIT_COUNT 1)
if(NOT first_entry MATCHES "^tov \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${first_entry}\"; "
                      "its first entry must be for version ${PROJECT_VERSION}.")
endif()
set(TOV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${TOV_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${TOV_GZIP} -9nc ${TOV_CHANGELOG} > ${TOV_CHANGELOG_GZ}
  DEPENDS ${TOV_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${TOV_CHANGELOG_GZ})

# The man pages: scdoc sources, the version put in at configure time, turned into
# roff at build time. The roff stays in the build folder for the checks; the
# gzip file is what is installed.
set(TOV_MAN_PAGES tov tov-demo-bbs)
if(TOV_MAN)
  find_program(TOV_SCDOC scdoc)
  if(NOT TOV_SCDOC)
    message(FATAL_ERROR "The man pages need scdoc (Debian: scdoc); "
                        "configure with -DTOV_MAN=OFF to build tov without them.")
  endif()
  # The pages carry the date of the version's changelog entry, not the day of
  # the build, so the same source always gives the same pages.
  file(STRINGS ${TOV_CHANGELOG} trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" release_date "${trailer}")
  execute_process(COMMAND date -u -d "${release_date}" +%s OUTPUT_VARIABLE release_epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(release_epoch "")
  endif()
  set(pages)
  foreach(page IN LISTS TOV_MAN_PAGES)
    set(source ${CMAKE_BINARY_DIR}/man/${page}.1.scd)
    set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
    configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1.scd ${source} @ONLY)
    add_custom_command(
      OUTPUT ${roff} ${roff}.gz
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${TOV_SCDOC} -DGZIP=${TOV_GZIP} -DSOURCE=${source}
              -DPAGE=${roff} -DRELEASE_EPOCH=${release_epoch}
              -P ${CMAKE_SOURCE_DIR}/packaging/man_page.cmake
      DEPENDS ${source} ${CMAKE_SOURCE_DIR}/packaging/man_page.cmake
      COMMENT "Man page ${page}(1)"
      VERBATIM)
    list(APPEND pages ${roff}.gz)
  endforeach()
  add_custom_target(man ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES README.md LICENSE packaging/copyright ${TOV_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES completion/tov.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tov)

# cpack -G DEB in the build folder: tov_<version>_<arch>.deb of what is installed.
set(TOV_PACKAGE_MAINTAINER "The tov developers <tov@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME tov)
set(CPACK_PACKAGE_VENDOR "the tov developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last callers and activity of a Tarnwick DOS BBS")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tov is a full-screen terminal program for the sysop of a Tarnwick
bulletin-board system, a classic DOS BBS run in an emulator or on data
copied from DOS machines. On one 80x25 text screen it shows the last
callers of a node, a caller's user record, the caller's visit in the
activity log, the new-user answers and the node's error log, and it
prints them, deletes callers and the error log and keeps the user
editor's list of users to update. It follows the files while the BBS
writes them, and its reports print the same facts as text, CSV or JSON
for cron jobs and web pages.")
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_options.cmake)
include(CPack)

# The lnav format of SYSTEM.LOG and ERRORS.LOG, for `lnav -i`.
install(FILES share/lnav/tov.json DESTINATION ${CMAKE_INSTALL_DATADIR}/tov/lnav)

# The systemd unit of tov serve, one instance per BBS system directory.
set(TOV_INSTALLED_BINARY ${CMAKE_INSTALL_FULL_BINDIR}/tov)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tov-serve@.service.in
               ${CMAKE_BINARY_DIR}/tov-serve@.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tov-serve@.service DESTINATION lib/systemd/system)
