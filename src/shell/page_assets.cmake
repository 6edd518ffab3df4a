# Embedded pages: the page build (Vite, inside this build) turned into a generated asset table
# that calderix_core links. Without a page build (CALDERIX_BUILD_PAGES=OFF, or no pages yet)
# the table holds the placeholder page of tools/page_placeholder.
set(CALDERIX_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/shell/embedded_assets_table.cpp)
add_executable(calderix_asset_gen ${CMAKE_SOURCE_DIR}/tools/asset_gen.cpp)
target_link_libraries(calderix_asset_gen PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(calderix_web_dir ${CMAKE_SOURCE_DIR}/web)
if(CALDERIX_BUILD_PAGES AND EXISTS ${calderix_web_dir}/vite.config.ts)
  find_program(NPX_PROGRAM npx REQUIRED)
  set(CALDERIX_PAGES_DIST ${CMAKE_BINARY_DIR}/pages/dist)
  set(pages_stamp ${CMAKE_BINARY_DIR}/pages/build.stamp)
  file(GLOB_RECURSE calderix_web_sources CONFIGURE_DEPENDS ${calderix_web_dir}/*)
  list(FILTER calderix_web_sources EXCLUDE REGEX "/(dist|node_modules)/")
  add_custom_command(
    OUTPUT ${pages_stamp}
    COMMAND ${NPX_PROGRAM} vite build --config web/vite.config.ts --outDir ${CALDERIX_PAGES_DIST}
            --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${pages_stamp}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${calderix_web_sources} ${CMAKE_SOURCE_DIR}/package.json ${CMAKE_SOURCE_DIR}/package-lock.json
    COMMENT "Building the pages with Vite"
    VERBATIM)
else()
  set(CALDERIX_PAGES_DIST ${CMAKE_SOURCE_DIR}/tools/page_placeholder)
  file(GLOB_RECURSE pages_stamp CONFIGURE_DEPENDS ${CALDERIX_PAGES_DIST}/*)
endif()

add_custom_command(
  OUTPUT ${CALDERIX_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/shell
  COMMAND calderix_asset_gen ${CALDERIX_PAGES_DIST} ${CALDERIX_ASSETS_CPP}
  DEPENDS ${pages_stamp} calderix_asset_gen
  COMMENT "Embedding the page assets"
  VERBATIM)
set_source_files_properties(${CALDERIX_ASSETS_CPP} PROPERTIES GENERATED ON SKIP_PRECOMPILE_HEADERS ON)
target_sources(calderix_core PRIVATE ${CALDERIX_ASSETS_CPP})
