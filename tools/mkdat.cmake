# korvane.dat, the datafile the program loads at start-up: the language tables
# of data/ and a Unicode font made from GNU Unifont, built at build time.
set(KV_UNIFONT_HEX /usr/share/unifont/unifont.hex CACHE FILEPATH "GNU Unifont glyphs (.hex)")
set(KV_UNIFONT_JP_HEX /usr/share/unifont/unifont_jp.hex CACHE FILEPATH
    "Japanese variant of GNU Unifont (.hex), used for kanji when present")
if(NOT EXISTS ${KV_UNIFONT_HEX})
  message(FATAL_ERROR "${KV_UNIFONT_HEX} not found: install Debian's unifont (tools/install-deps.sh) "
                      "or set KV_UNIFONT_HEX")
endif()

add_executable(korvane-mkdat ${CMAKE_SOURCE_DIR}/tools/mkdat.cpp)

set(KV_LANG_TABLES
  ${CMAKE_SOURCE_DIR}/data/lang0_common.tab
  ${CMAKE_SOURCE_DIR}/data/lang1_french.tab
  ${CMAKE_SOURCE_DIR}/data/lang2_german.tab
  ${CMAKE_SOURCE_DIR}/data/lang3_spanish.tab
  ${CMAKE_SOURCE_DIR}/data/lang4_japanese.tab)
set(KV_MKDAT_ARGS --font-list ${CMAKE_SOURCE_DIR}/data/font.txt --hex ${KV_UNIFONT_HEX})
set(KV_MKDAT_DEPS ${CMAKE_SOURCE_DIR}/data/font.txt ${KV_UNIFONT_HEX})
if(EXISTS ${KV_UNIFONT_JP_HEX})
  list(APPEND KV_MKDAT_ARGS --cjk-hex ${KV_UNIFONT_JP_HEX})
  list(APPEND KV_MKDAT_DEPS ${KV_UNIFONT_JP_HEX})
endif()

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/korvane.dat
  COMMAND korvane-mkdat ${CMAKE_BINARY_DIR}/korvane.dat ${KV_MKDAT_ARGS} ${KV_LANG_TABLES}
  DEPENDS korvane-mkdat ${KV_LANG_TABLES} ${KV_MKDAT_DEPS}
  COMMENT "Building korvane.dat")
add_custom_target(korvane_dat ALL DEPENDS ${CMAKE_BINARY_DIR}/korvane.dat)

# The programs find the datafile beside them (the build puts them all in
# the build directory); the command-line tool and the tests need it built
# first.
add_dependencies(korvane-cli korvane_dat)
