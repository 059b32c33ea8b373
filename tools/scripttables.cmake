# The script decoder's instruction tables, made from the tab-separated tables
# in src/scripts/tables/ at build time (kv-script-tables checks them as it
# reads them: a faulty row fails the build and names its line).
add_executable(kv-script-tables ${CMAKE_SOURCE_DIR}/tools/mkscripttables.cpp)
file(GLOB KV_SCRIPT_TSV CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/scripts/tables/*.tsv)
set(KV_SCRIPT_INC ${CMAKE_BINARY_DIR}/generated/script_tables.inc)
add_custom_command(OUTPUT ${KV_SCRIPT_INC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND kv-script-tables ${KV_SCRIPT_INC} ${CMAKE_SOURCE_DIR}/src/scripts/tables
  DEPENDS kv-script-tables ${KV_SCRIPT_TSV}
  COMMENT "Making the script instruction tables")
target_sources(korvane_core PRIVATE ${KV_SCRIPT_INC})
target_include_directories(korvane_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
