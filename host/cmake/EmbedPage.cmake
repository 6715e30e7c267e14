# The page's files compiled into a target:
#   glimmerdeep_embed_page(<target> <page dir> [SYMBOL <name>])
# generates a C++ source from the built page folder with tools/embed_page.mjs, adds it to <target> and
# links the table's lookup code (the library embedded_table, src/shell). The source defines
# `const shell::EmbeddedTableData& shell::<name>()`, by default shell::embedded_page() as declared in
# shell/embedded_table.h. The build fails when the folder has no page or a file that its HTML names is
# missing.
# GLIMMERDEEP_FRONTEND_DIST: the built page's folder as the configuration names it (kFrontendDist in
# config/app_config.h, relative to config/), read from there so that the folder is named once.
include_guard(GLOBAL)

find_program(GLIMMERDEEP_NODE node REQUIRED)
get_filename_component(embed_script "${CMAKE_CURRENT_LIST_DIR}/../../tools/embed_page.mjs" ABSOLUTE)
# Cached so that the function sees it from whichever folder calls it.
set(GLIMMERDEEP_EMBED_SCRIPT "${embed_script}" CACHE INTERNAL "The page table's generator")

get_filename_component(config_dir "${CMAKE_CURRENT_LIST_DIR}/../../config" ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${config_dir}/app_config.h")
file(STRINGS "${config_dir}/app_config.h" frontend_dist REGEX "kFrontendDist = \"[^\"]+\"")
if(NOT frontend_dist MATCHES "kFrontendDist = \"([^\"]+)\"")
  message(FATAL_ERROR "config/app_config.h names no front-end folder (kFrontendDist)")
endif()
get_filename_component(GLIMMERDEEP_FRONTEND_DIST "${CMAKE_MATCH_1}" ABSOLUTE BASE_DIR "${config_dir}")

function(glimmerdeep_embed_page target page_dir)
  cmake_parse_arguments(PARSE_ARGV 2 EMBED "" "SYMBOL" "")
  if(NOT EMBED_SYMBOL)
    set(EMBED_SYMBOL embedded_page)
  endif()
  get_filename_component(page_dir "${page_dir}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_${EMBED_SYMBOL}.cpp")
  if(page_dir STREQUAL GLIMMERDEEP_FRONTEND_DIST)
    # The page this build makes (web/CMakeLists.txt): built first, and its index is rewritten whenever it is.
    set(page_files glimmerdeep_page "${page_dir}/index.html")
  else()
    # Re-globbed on every build, so a rebuilt page with new hashed names regenerates the table.
    file(GLOB_RECURSE page_files CONFIGURE_DEPENDS "${page_dir}/*")
  endif()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${GLIMMERDEEP_NODE}" "${GLIMMERDEEP_EMBED_SCRIPT}" --page "${page_dir}" --out "${out}" --symbol "${EMBED_SYMBOL}"
    DEPENDS ${page_files} "${GLIMMERDEEP_EMBED_SCRIPT}"
    COMMENT "Embedding the page files of ${page_dir}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE embedded_table)
endfunction()
