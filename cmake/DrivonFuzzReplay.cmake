# The fuzz targets once more, built into the sanitizer build as plain
# programs over a replay driver (fuzz/common/ReplayMain.cpp): CI replays the
# seed corpora with them instead of building the engine a second time with
# clang for libFuzzer. The libFuzzer configuration in fuzz/ stays the way to
# fuzz. Programs land in <build>/fuzz-replay/.
set(DRIVON_FUZZ_REPLAY_DIR ${CMAKE_BINARY_DIR}/fuzz-replay)

# The replay driver is compiled once and linked into every program.
add_library(drivon_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/common/ReplayMain.cpp)
drivon_test_compile_options(drivon_fuzz_replay_main)

function(drivon_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} drivon_fuzz_replay_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/common)
  drivon_test_compile_options(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRIVON_FUZZ_REPLAY_DIR}
                                           UNITY_BUILD OFF)
endfunction()

file(GLOB fuzz_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*/CMakeLists.txt)
foreach(module_file IN LISTS fuzz_modules)
  get_filename_component(dir ${module_file} DIRECTORY)
  get_filename_component(module ${dir} NAME)
  add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/fuzz-replay/targets/${module})
endforeach()
