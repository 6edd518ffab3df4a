# Run by CPack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives a package postinst and postrm scripts that run ldconfig as soon as it holds a
# shared library anywhere below /usr/lib. Ours, lib/calderix/libduckdb.so, is private: the
# programs find it through their RUNPATH, never through ld.so's cache, so those scripts have
# nothing to do. They are taken out here, and the package is put together again with xz, the
# compression Debian's own tools expect (CPack writes it uncompressed, so nothing is compressed
# twice). CALDERIX_DEB_XZ_LEVEL in the environment (0-9) sets xz's level, else dpkg-deb's default:
# the package test (tests/install/install_deb.sh), which only looks inside the package, asks for
# the quickest, the same format and files in a fifth of xz's time.
set(xz_level)
if("$ENV{CALDERIX_DEB_XZ_LEVEL}" MATCHES "^[0-9]$")
  set(xz_level "-z$ENV{CALDERIX_DEB_XZ_LEVEL}")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
  endif()
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm" "${tree}/DEBIAN/triggers")
  execute_process(
    COMMAND dpkg-deb --root-owner-group -Zxz ${xz_level} --threads-max=4 --build "${tree}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE rc)
  file(REMOVE_RECURSE "${tree}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not put ${deb} together again")
  endif()
endforeach()
