# image_fuzzer(<target> <creating function>): a libFuzzer target over one
# image loader.
function(image_fuzzer name loader)
  drivon_add_fuzzer(${name} SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ImageFuzz.cpp
    LIBS zorvex)
  target_compile_definitions(${name} PRIVATE IMAGE_FUZZ_LOADER=zorvex::video::${loader})
endfunction()
