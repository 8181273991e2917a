# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# in the order given first (modules others depend on), then the rest sorted.
function(drivon_add_subdirectories)
  set(done "")
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
      list(APPEND done ${dir})
    endif()
  endforeach()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir ${child} DIRECTORY)
    if(NOT dir IN_LIST done)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# drivon_add_test(<name> SOURCES ... LIBS ... [GL])
# One GoogleTest binary per module; GL marks tests that need an OpenGL context
# (run headless with SDL_VIDEODRIVER=offscreen) and labels them "gl".
function(drivon_add_test name)
  cmake_parse_arguments(T "GL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The support library's main() selects the headless SDL drivers.
  target_link_libraries(${name} PRIVATE ${T_LIBS} drivon_test_support drivon_test_main GTest::gtest GTest::gmock)
  set(labels unit)
  if(T_GL)
    set(labels gl)
    target_link_libraries(${name} PRIVATE drivon_test_gl_options ${CMAKE_DL_LIBS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}")
endfunction()

# drivon_add_bench(<name> SOURCES ... LIBS ...)
function(drivon_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# drivon_game_library(<name> <sources...>): a game module library, recorded so
# that `drivon_game` (and so the executable) links it. The game's headers are
# included relative to Source/ ("application/Game.h").
function(drivon_game_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Source)
  set_property(GLOBAL APPEND PROPERTY DRIVON_GAME_LIBRARIES ${name})
endfunction()
