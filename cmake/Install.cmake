# The installed form: `cmake --install build --prefix P` (DESTDIR= works too) and the Debian
# package built from the same rules (tools/package.sh).
#
#   P/bin/                         calderix, calderix-widgets, calderix-headless
#   P/lib/calderix/                libraries that are not system packages (libduckdb.so)
#   P/share/applications/          dev.calderix.Calderix.desktop (calderix: and s3: links)
#   P/share/icons/hicolor/         dev.calderix.Calderix in every size and as SVG
#   P/share/metainfo/              the AppStream description
#   P/share/man/man1/              the manual pages, compressed
#   P/share/doc/calderix/          copyright, the licence texts of the code carried and the
#                                  package's changelog.Debian.gz
#
# In the build tree the programs find libduckdb through a RUNPATH into third_party/, as always;
# the installed copies carry $ORIGIN/../lib/calderix instead, so an installed tree can be moved.

set(CALDERIX_PRIVATE_LIBDIR lib/calderix)
set(CALDERIX_MAINTAINER "The Calderix developers <support@calderix.dev>")

# The version the programs report (src/core/app_identity.hpp) is the package's.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/core/app_identity.hpp _version_line REGEX "kAppVersion = \"[^\"]+\"")
string(REGEX MATCH "\"([^\"]+)\"" _ "${_version_line}")
set(CALDERIX_APP_VERSION "${CMAKE_MATCH_1}")
if(NOT CALDERIX_APP_VERSION)
  message(FATAL_ERROR "could not read kAppVersion from src/core/app_identity.hpp")
endif()

# The programs of the back end link libduckdb; the widget program needs no private library.
set(_backend_programs calderix-headless)
if(CALDERIX_WITH_GTK)
  list(APPEND _backend_programs calderix)
endif()
set_target_properties(${_backend_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CALDERIX_PRIVATE_LIBDIR}")
install(TARGETS ${_backend_programs} RUNTIME DESTINATION bin)
if(TARGET calderix-widgets)
  install(TARGETS calderix-widgets RUNTIME DESTINATION bin)
endif()
# The installed copy of libduckdb loses its debugging symbols (the programs' own are stripped by
# the package too); the build tree keeps the library as it came.
find_program(CALDERIX_STRIP NAMES strip REQUIRED)
set(_duckdb_stripped ${PROJECT_BINARY_DIR}/lib/libduckdb.so)
add_custom_command(OUTPUT ${_duckdb_stripped}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/lib
  COMMAND ${CALDERIX_STRIP} --strip-unneeded -o ${_duckdb_stripped} ${DUCKDB_ROOT}/lib/libduckdb.so
  DEPENDS ${DUCKDB_ROOT}/lib/libduckdb.so
  COMMENT "Stripping the installed copy of libduckdb.so")
add_custom_target(calderix_duckdb_stripped ALL DEPENDS ${_duckdb_stripped})
install(FILES ${_duckdb_stripped} DESTINATION ${CALDERIX_PRIVATE_LIBDIR})

# The desktop entry names the program by its installed path (a prefix off PATH still starts it
# from the menu and from links); a path that would need quoting in Exec keeps the bare name.
install(CODE "
  set(_bin \"\${CMAKE_INSTALL_PREFIX}/bin/calderix\")
  set(_exec calderix)
  if(_bin MATCHES \"^/[A-Za-z0-9/._+-]+$\")
    set(_exec \"\${_bin}\")
  endif()
  file(READ \"${PROJECT_SOURCE_DIR}/data/dev.calderix.Calderix.desktop\" _entry)
  string(REPLACE \"\\nExec=calderix \" \"\\nExec=\${_exec} \" _entry \"\${_entry}\")
  set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications\")
  message(STATUS \"Installing: \${_dir}/dev.calderix.Calderix.desktop\")
  file(MAKE_DIRECTORY \"\${_dir}\")
  file(WRITE \"\${_dir}/dev.calderix.Calderix.desktop\" \"\${_entry}\")
")
# The metainfo's release entry is this version, dated when the build was configured
# (SOURCE_DATE_EPOCH fixes the date).
string(TIMESTAMP CALDERIX_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/dev.calderix.Calderix.metainfo.xml
  ${PROJECT_BINARY_DIR}/data/dev.calderix.Calderix.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/dev.calderix.Calderix.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor DESTINATION share/icons)

set(_man_pages calderix-headless.1)
if(CALDERIX_WITH_GTK)
  list(APPEND _man_pages calderix.1 calderix-widgets.1)
endif()
# gzip -n: no name or time stamp inside, so the same page compresses to the same bytes.
find_program(CALDERIX_GZIP gzip REQUIRED)
foreach(_page IN LISTS _man_pages)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${_page} ${PROJECT_BINARY_DIR}/man/${_page} @ONLY)
  execute_process(COMMAND ${CALDERIX_GZIP} -9nc ${PROJECT_BINARY_DIR}/man/${_page}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${_page}.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${_page}.gz DESTINATION share/man/man1)
endforeach()

# Licences: ours and the libraries compiled in (data/copyright), DuckDB's, and one file with
# the npm packages the embedded pages are built from.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(_page_notices ${PROJECT_BINARY_DIR}/third-party-pages.txt)
add_custom_command(OUTPUT ${_page_notices}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/third_party_notices.py
          ${PROJECT_SOURCE_DIR}/package-lock.json ${PROJECT_SOURCE_DIR} ${_page_notices}
  DEPENDS ${PROJECT_SOURCE_DIR}/package-lock.json ${PROJECT_SOURCE_DIR}/tools/third_party_notices.py
  COMMENT "Collecting the licences of the pages' npm packages")
add_custom_target(calderix_page_notices ALL DEPENDS ${_page_notices})
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${_page_notices} DESTINATION share/doc/calderix)
install(FILES ${PROJECT_SOURCE_DIR}/node_modules/@duckdb/node-bindings-linux-x64/LICENSE
        DESTINATION share/doc/calderix RENAME LICENSE.duckdb)

# The package's version: the program's, "~" for "-" (Debian sorts "~" before anything, so a
# pre-release orders before its release), and the package's own revision after the last "-".
string(REPLACE "-" "~" _deb_upstream "${CALDERIX_APP_VERSION}")
set(CALDERIX_DEB_VERSION "${_deb_upstream}-1")
string(TIMESTAMP CALDERIX_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.Debian ${PROJECT_BINARY_DIR}/data/changelog.Debian @ONLY)
execute_process(COMMAND ${CALDERIX_GZIP} -9nc ${PROJECT_BINARY_DIR}/data/changelog.Debian
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/data/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/data/changelog.Debian.gz DESTINATION share/doc/calderix)

# The Debian package: the runtime above and nothing else (no tests, servers, compilers or Node).
# Its dependencies come from the programs' shared libraries (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calderix)
set(CPACK_PACKAGE_VERSION "${CALDERIX_APP_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${CALDERIX_DEB_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed with DESTDIR and the real prefix, so the desktop entry names /usr/bin/calderix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR "The Calderix developers")
set(CPACK_PACKAGE_CONTACT "${CALDERIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CALDERIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://calderix.dev/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop console for AWS accounts")
# The extended description (CPack puts the summary above it and indents every line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Calderix works with the AWS resources your profiles can reach: CloudWatch
metrics, alarms and logs, EC2, ECS, Lambda, S3, SQS, Step Functions, DynamoDB,
Secrets Manager, RDS, ElastiCache and MSK. It opens calderix: and s3:// links;
calderix-widgets shows alarms and metrics on the desktop.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libduckdb.so lives in the package itself: dpkg-shlibdeps looks for it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CALDERIX_PRIVATE_LIBDIR}")
# Signing in (aws sso login) and the RDS tokens run the AWS CLI; Debian 12's awscli has both.
# Links reach the desktop entry through xdg-open, and through `gio open` (libglib2.0-bin) under a
# bare window manager, where Debian 12's xdg-open takes s3:// for a file name.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "awscli, xdg-utils, libglib2.0-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Written uncompressed, then put together again with xz and without CPack's ldconfig scripts
# (cmake/DebPostBuild.cmake).
set(CPACK_DEBIAN_COMPRESSION_TYPE none)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebPostBuild.cmake)
include(CPack)
