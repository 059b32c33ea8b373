# Coverage-guided fuzz harnesses (libFuzzer), built only with -DKV_FUZZ=ON and
# clang:
#   cmake -S . -B build-fuzz -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
# The core and the writer are instrumented for coverage and built with
# AddressSanitizer and UndefinedBehaviorSanitizer; everything that links them
# gets the sanitizers too.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KV_FUZZ needs clang (libFuzzer): set CMAKE_CXX_COMPILER=clang++")
endif()

set(KV_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
foreach(t korvane_core korvane_writer)
  target_compile_options(${t} PUBLIC ${KV_FUZZ_FLAGS})
  target_link_options(${t} PUBLIC -fsanitize=address,undefined)
endforeach()

# The one plotting routine runs for every pixel: comparison tracing there
# costs most of the run time and guides nothing.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/rooms/palette.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp")

add_library(kv_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp)
target_include_directories(kv_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kv_fuzz_support PUBLIC korvane_writer korvane_core)

foreach(h game detect room codec viewer script png)
  add_executable(fuzz_${h} ${CMAKE_SOURCE_DIR}/fuzz/fuzz_${h}.cpp)
  target_link_libraries(fuzz_${h} kv_fuzz_support)
  target_link_options(fuzz_${h} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(fuzz_${h} PRIVATE KV_BUILD_DIR="${CMAKE_BINARY_DIR}")
endforeach()

# The exporters of korvane-cli, without its main.
add_executable(fuzz_export ${CMAKE_SOURCE_DIR}/fuzz/fuzz_export.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/export_raw.cpp ${CMAKE_SOURCE_DIR}/src/cli/export_pictures.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/export_media.cpp ${CMAKE_SOURCE_DIR}/src/cli/export_sounds.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/json_out.cpp ${CMAKE_SOURCE_DIR}/src/cli/scripts_cmd.cpp
  ${CMAKE_SOURCE_DIR}/src/cli/export_animations.cpp)
target_link_libraries(fuzz_export kv_fuzz_support)
target_link_options(fuzz_export PRIVATE -fsanitize=fuzzer)

# The seed corpora, written from the sample-game writer: `make fuzz_seeds`.
add_executable(kv-fuzz-mkseeds ${CMAKE_SOURCE_DIR}/fuzz/mkseeds.cpp)
target_link_libraries(kv-fuzz-mkseeds kv_fuzz_support)
add_custom_target(fuzz_seeds
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/fuzz-seeds
  COMMAND kv-fuzz-mkseeds ${CMAKE_BINARY_DIR}/fuzz-seeds
  DEPENDS kv-fuzz-mkseeds
  COMMENT "Writing the fuzz seed corpora")
