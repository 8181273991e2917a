# image_fuzzer(<target> <creating function>): a libFuzzer target over one
# image loader. While the texture module does not map textures itself, the
# targets bring the test binary's client-copy mapping.
function(image_fuzzer name loader)
  set(sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ImageFuzz.cpp)
  file(GLOB video_sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../Externals/Zorvex/*/*.cpp)
  set(found FALSE)
  foreach(source IN LISTS video_sources)
    file(STRINGS ${source} hit REGEX "ITexture::map\\(")
    if(hit)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    list(APPEND sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../tests/zorvex/image/TextureMapStandIn.cpp)
  endif()
  drivon_add_fuzzer(${name} SOURCES ${sources} LIBS zorvex_image zorvex_video zorvex_io zorvex_core)
  target_compile_definitions(${name} PRIVATE IMAGE_FUZZ_LOADER=zorvex::video::${loader})
endfunction()
