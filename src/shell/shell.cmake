# The window: a static library of the shell (everything but main) and the
# program `korvane`, which opens it.
file(GLOB KV_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
list(REMOVE_ITEM KV_SHELL_SOURCES ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
add_library(korvane_shell STATIC ${KV_SHELL_SOURCES})
target_include_directories(korvane_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvane_shell PUBLIC korvane_core)

add_executable(korvane ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(korvane korvane_shell)
# The program finds korvane.dat beside itself in the build directory.
if(TARGET korvane_dat)
  add_dependencies(korvane korvane_dat)
endif()

# The window's tests and the benchmark link the shell once their targets
# exist (they are made after this file is included).
function(kv_link_shell)
  foreach(t test_shell korvane-bench)
    if(TARGET ${t})
      target_link_libraries(${t} korvane_shell)
      add_dependencies(${t} korvane sample_game)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL kv_link_shell)
