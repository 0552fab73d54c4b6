# Read by cpack when it makes a package. Without dpkg-shlibdeps CPack would make
# the .deb anyway, silently without a Depends line: refuse that instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(TOV_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT TOV_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (Debian: dpkg-dev) "
                        "to work out its dependencies from the binaries.")
  endif()
endif()
