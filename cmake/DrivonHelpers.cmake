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

# Names a test file declares at file level (column 0): types, aliases,
# macros, functions, variables, gmock matchers and actions, and the
# parametrised-suite instantiations. Two files that share one of these
# names are never compiled in one unity translation unit, where their
# anonymous namespaces would merge (a clash, or an overload set that picks
# the other file's function).
function(drivon_file_level_names file out)
  file(STRINGS ${file} lines REGEX "^[A-Za-z_#]")
  set(names "")
  foreach(line IN LISTS lines)
    set(name "")
    if(line MATCHES "^(struct|class|union|enum)( +class| +struct)? +([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_3})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^# *define +([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(MATCHER|ACTION)[A-Z0-9_]*\\( *([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_2})
    elseif(line MATCHES "^INSTANTIATE_TEST_SUITE_P\\( *([A-Za-z0-9_]*) *, *([A-Za-z_][A-Za-z0-9_]*)")
      set(name "${CMAKE_MATCH_1}${CMAKE_MATCH_2}_instantiation")
    elseif(NOT line MATCHES "^(namespace|using|template|typedef|extern|static_assert|#|TEST|TYPED_TEST|REGISTER_|GTEST_)"
           AND line MATCHES "([A-Za-z_][A-Za-z0-9_]*) *(\\(|=|\\[|\\{|;)")
      set(name ${CMAKE_MATCH_1})
      # Calls of all-capitals macros declare nothing by that name.
      if(name MATCHES "^[A-Z0-9_]+$")
        set(name "")
      endif()
    endif()
    if(name)
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Test binaries compile as unity builds: each group of at most
# DRIVON_TEST_UNITY_SIZE test files that share no file-level name is one
# translation unit, so the test framework and the engine headers are parsed
# and their templates instantiated once per group rather than once per file.
# A file marked SKIP_UNITY_BUILD_INCLUSION (a source property) stays alone.
set(DRIVON_TEST_UNITY_SIZE 8 CACHE STRING "Test files per unity translation unit (1: no unity build)")
function(drivon_test_unity_groups target)
  if(DRIVON_TEST_UNITY_SIZE LESS 2)
    return()
  endif()
  set(group_count 0)
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE)
    get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    drivon_file_level_names(${path} names)
    set(chosen -1)
    if(group_count GREATER 0)
      math(EXPR last "${group_count} - 1")
      foreach(g RANGE ${last})
        list(LENGTH group_${g}_files size)
        if(size GREATER_EQUAL DRIVON_TEST_UNITY_SIZE)
          continue()
        endif()
        set(clash FALSE)
        foreach(name IN LISTS names)
          if(name IN_LIST group_${g}_names)
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${g})
          break()
        endif()
      endforeach()
    endif()
    if(chosen EQUAL -1)
      set(chosen ${group_count})
      math(EXPR group_count "${group_count} + 1")
    endif()
    list(APPEND group_${chosen}_files ${path})
    list(APPEND group_${chosen}_names ${names})
    set_source_files_properties(${path} PROPERTIES UNITY_GROUP ${target}_${chosen})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Test code itself is compiled without optimisation and with line tables
# only, outside Debug builds: that makes the test files several times cheaper
# to compile under the sanitizers, which stay on in full, while the engine and
# game code under test keep the build type's optimisation. Stack traces keep
# their file names and lines.
set(DRIVON_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING
    "Compile options of the test files (and their precompiled header) outside Debug builds")
function(drivon_test_compile_options target)
  foreach(option IN LISTS DRIVON_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${option}>)
    # With link-time optimisation (the test build's ODR check) the code of
    # the test files is generated while linking: the same options there.
    target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${option}>)
  endforeach()
  drivon_harness_sanitizer_options(${target})
  # In a unity build every test file is an included file, for which GCC
  # reports fixtures in anonymous namespaces (as they should be) as bases of
  # the test classes; in the file's own translation unit it would not.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# drivon_harness_sanitizer_options(<target>): the test and benchmark files
# themselves leave out UndefinedBehaviorSanitizer's dynamic-type check
# (vptr), which instruments every member call and downcast and makes up about
# a third of their compile time under the sanitizers. The engine and game
# code they exercise keeps every check.
function(drivon_harness_sanitizer_options target)
  if(DRIVON_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()

# drivon_add_test(<name> SOURCES ... LIBS ... [GL] [X11])
# One GoogleTest binary per module, one ctest entry per binary (a failing run
# prints the failing cases by name); GL marks tests that need an OpenGL
# context (run headless with SDL_VIDEODRIVER=offscreen) and labels them "gl".
# X11 (with GL) runs the binary in X11 windows on a virtual display of its
# own instead: xvfb-run starts an Xvfb server on a free display number for
# the run, and SDL_VIDEODRIVER=x11 overrides the headless driver.
# PARTS <filter>... runs the binary as several ctest entries instead of one,
# <name>_1, <name>_2, ..., each with one GoogleTest filter, and <name>_rest
# with every case that no filter names (none is lost when a suite is added or
# renamed): a long binary then never comes near ctest's timeout on a slow
# machine, and its parts run side by side. REAL_CLOCK marks a binary whose
# entries race game processes on the real clock: with DRIVON_TEST_YIELD the
# other entries run at the lowest CPU priority beside them
# (cmake/DrivonOptions.cmake).
# The sample data set a ctest run's test processes share: a link to it in
# the build folder (tests/support/CMakeLists.txt writes it).
set(DRIVON_SAMPLE_SET ${PROJECT_BINARY_DIR}/sample-set)
function(drivon_add_test name)
  cmake_parse_arguments(T "GL;X11;REAL_CLOCK" "" "SOURCES;LIBS;PARTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The support library's main() selects the headless SDL drivers.
  target_link_libraries(${name} PRIVATE ${T_LIBS} drivon_test_support drivon_test_main GTest::gtest GTest::gmock)
  # The sample set the tests link is the sample data program's (the
  # ThreadSanitizer build's tests write no sample data, and its support
  # library has not the writers the program needs).
  if(NOT DRIVON_TSAN)
    add_dependencies(${name} drivon_sampledata)
  endif()
  # GoogleTest, GoogleMock and the standard library come precompiled.
  target_precompile_headers(${name} REUSE_FROM drivon_test_main)
  drivon_test_compile_options(${name})
  drivon_test_unity_groups(${name} ${T_SOURCES})
  set(labels unit)
  if(T_GL)
    set(labels gl)
    target_link_libraries(${name} PRIVATE drivon_test_gl_options ${CMAKE_DL_LIBS})
  endif()
  set(command $<TARGET_FILE:${name}> --gtest_brief=1)
  if(T_X11)
    find_program(DRIVON_XVFB_RUN xvfb-run)
    if(NOT DRIVON_XVFB_RUN)
      set(DRIVON_XVFB_RUN xvfb-run)  # missing: the test fails saying so
    endif()
    set(command ${DRIVON_XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${command})
  endif()
  if(NOT T_REAL_CLOCK)
    drivon_test_yielding(command ${command})
  endif()
  drivon_test_cost(cost ${T_SOURCES})
  if(T_GL OR "drivon_test_game" IN_LIST T_LIBS)
    math(EXPR cost "${cost} * 4")
  endif()
  if(NOT T_PARTS)
    set(entries ${name})
    add_test(NAME ${name} COMMAND ${command})
  else()
    set(entries "")
    set(index 0)
    foreach(filter IN LISTS T_PARTS)
      math(EXPR index "${index} + 1")
      add_test(NAME ${name}_${index} COMMAND ${command} --gtest_filter=${filter})
      list(APPEND entries ${name}_${index})
    endforeach()
    list(JOIN T_PARTS ":" named)
    add_test(NAME ${name}_rest COMMAND ${command} --gtest_filter=-${named})
    list(APPEND entries ${name}_rest)
    list(LENGTH entries count)
    math(EXPR cost "${cost} / ${count} + 1")
  endif()
  foreach(entry IN LISTS entries)
    if(T_X11)
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "SDL_VIDEODRIVER=x11")
    endif()
    # The sample data set is written once for the run (tests/support).
    set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "DRIVON_SAMPLE_SET=${DRIVON_SAMPLE_SET}")
    set_tests_properties(${entry} PROPERTIES LABELS "${labels}" COST ${cost} FIXTURES_REQUIRED drivon_sample_set)
  endforeach()
  # The entries' names, for properties set after it.
  set(DRIVON_TEST_ENTRIES ${entries} PARENT_SCOPE)
endfunction()

# drivon_test_yielding(<out> <command...>): the command as a test entry
# without a real-clock race runs it: at the lowest CPU priority with
# DRIVON_TEST_YIELD, else unchanged.
function(drivon_test_yielding out)
  if(DRIVON_TEST_YIELD)
    find_program(DRIVON_NICE nice REQUIRED)
    set(${out} ${DRIVON_NICE} -n 19 ${ARGN} PARENT_SCOPE)
  else()
    set(${out} ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

# drivon_lan_race_entries(<entry...>): entries that each race two game
# processes on the real clock: with DRIVON_LAN_RACES_IN_TURN one at a time,
# each one of ctest's slots (the other entries yield to them), else with
# the cores ctest gives each to itself.
function(drivon_lan_race_entries)
  foreach(entry IN LISTS ARGN)
    if(DRIVON_LAN_RACES_IN_TURN)
      set_tests_properties(${entry} PROPERTIES PROCESSORS 1 RESOURCE_LOCK drivon_lan_race)
    endif()
  endforeach()
endfunction()

# drivon_test_cost(<out> <sources...>): how long a test binary is
# expected to run, for ctest to start the longest first (`ctest -j` orders by
# the COST property until a build folder has timings of its own): the number
# of cases in its sources; drivon_add_test counts those of binaries that
# start the game or a GL context four times. In the order the binaries are
# defined, a long one could start last and run alone while the other cores
# idle.
function(drivon_test_cost out)
  set(cases 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} found REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P) *\\(")
    list(LENGTH found count)
    math(EXPR cases "${cases} + ${count}")
  endforeach()
  set(${out} ${cases} PARENT_SCOPE)
endfunction()

# drivon_add_bench(<name> SOURCES ... LIBS ...)
# With unity builds (the test command's build) every benchmark program's
# files start from one precompiled header of Google Benchmark and the
# standard library, drivon_bench_pch's (bench/CMakeLists.txt).
function(drivon_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  # The sample set the programs link is the sample data program's.
  if(NOT DRIVON_TSAN)
    add_dependencies(${name} drivon_sampledata)
  endif()
  drivon_harness_sanitizer_options(${name})
  if(TARGET drivon_bench_pch)
    target_precompile_headers(${name} REUSE_FROM drivon_bench_pch)
  endif()
endfunction()

# drivon_shared_precompiled_header(<target> <header>...): an object library
# <target> of one empty file whose precompiled header of <header>s
# (DRIVON_PCH_HEADERS' form) programs compiled with the same options reuse
# (`target_precompile_headers(<program> REUSE_FROM <target>)`); the caller
# gives <target> those options.
function(drivon_shared_precompiled_header target)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own translation unit.\n")
  add_library(${target} OBJECT ${source})
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

# drivon_link_allocation_hooks(<library>): the library allocates through the
# allocation hooks (drivon_memory). A static library links them as usual. A
# shared one (DRIVON_SHARED_LIBS) leaves them to the program that links it:
# each program then holds the one copy, whose global allocation operators
# every library resolves to (the sanitizers' own would otherwise come first
# for shared libraries, and free what the hooks allocated).
function(drivon_link_allocation_hooks library)
  if(DRIVON_SHARED_LIBS)
    target_link_libraries(${library} INTERFACE drivon_memory)
    target_include_directories(${library} PRIVATE $<TARGET_PROPERTY:drivon_memory,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${library} PRIVATE $<TARGET_PROPERTY:drivon_memory,INTERFACE_COMPILE_DEFINITIONS>)
  else()
    target_link_libraries(${library} PUBLIC drivon_memory)
  endif()
endfunction()

# drivon_game_library(<name> <sources...>): a module of the game library
# `drivon_game` (Source/CMakeLists.txt): its sources join the library, and
# <name> (drivon_<folder>) becomes an alias of it, so a program links the
# module by its own name. Libraries a module needs are linked to drivon_game.
function(drivon_game_library name)
  target_sources(drivon_game PRIVATE ${ARGN})
  add_library(${name} ALIAS drivon_game)
endfunction()

# Unity builds of the libraries (DRIVON_UNITY_BUILD, which scripts/run-tests.sh
# turns on): the engine, the libraries beside it, the platform layer, the game
# library and the test support libraries compile groups of up to
# DRIVON_UNITY_SIZE source files as one translation unit, which parses their
# shared headers once per group instead of once per file.
#
# Library files keep helpers of their own (anonymous namespaces, `static`
# functions, macros, using-directives) that must not meet another file's. Two
# files join one group only when
#   - neither mentions a name the other declares at file level (column 0, see
#     drivon_file_level_names; definitions of class members, `A::b(...)`, are
#     not file-local and do not count), so no helper can hide, overload or
#     redefine another file's name, nor a macro change the other's code;
#   - both have the same using-directives (`using namespace ...`), which would
#     otherwise reach the other file's code.
# A file whose own helper (anonymous namespace, `static`, macro) bears a name
# that a header declares at namespace level stays alone: in a group the
# helper could hide that name from code that reaches it through a header.
# A same-named helper that the text check misses is a redefinition: a compile
# error, never a silent change. Files with source properties of their own
# (compile options, definitions, include folders, SKIP_UNITY_BUILD_INCLUSION)
# and generated files stay alone. Groups are filled in the order of the sorted
# file paths, the same on every machine; editing a grouped file runs CMake
# again, which groups it anew.
option(DRIVON_UNITY_BUILD "Compile the libraries as unity builds (what the test command uses)" OFF)
set(DRIVON_UNITY_SIZE 8 CACHE STRING "Library source files per unity translation unit")

# drivon_unity_scan(<file> <prefix>): what the grouping needs of a file, as
# variables <prefix>_names (every name the file declares at file level, as
# drivon_file_level_names finds them, without definitions of class members,
# `A::b(...)`), <prefix>_local (those that are the file's own: in an
# anonymous namespace, `static`, macros), <prefix>_tokens (its identifiers,
# as ",a,b,") and <prefix>_using (its using-directives).
function(drivon_unity_scan file prefix)
  file(READ ${file} content)
  # Lines are list items below: brackets and semicolons would split them
  # (an array's `[` reads as a call's parenthesis, a semicolon as a blank).
  string(REPLACE "[" "(" content "${content}")
  string(REGEX REPLACE "[];]" " " content "${content}")
  # Only lines that start in column 0 or hold a using-directive can declare
  # a file-level name, open or close the anonymous namespace: picking those
  # out in one expression spares the loop below most of a file's lines (a
  # large part of configuring a unity build).
  # (Backslashes go first: as list items, a line ending in one would run on
  # into the next line picked.)
  string(REPLACE "\\" " " picked "\n${content}")
  string(REGEX MATCHALL "\n([A-Za-z_#}]|[ \t]+using[ \t])[^\n]*" lines "${picked}")
  list(TRANSFORM lines REPLACE "^\n" "")
  set(names "")
  set(local "")
  set(usings "")
  set(anonymous FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*using +namespace +([A-Za-z0-9_: ]+)")
      string(REPLACE " " "" directive "${CMAKE_MATCH_1}")
      list(APPEND usings ${directive})
      continue()
    endif()
    if(line MATCHES "^namespace *{")
      set(anonymous TRUE)
      continue()
    endif()
    if(anonymous AND line MATCHES "^} *// *(anonymous )?namespace *$")
      set(anonymous FALSE)
      continue()
    endif()
    if(NOT line MATCHES "^[A-Za-z_#]")
      continue()
    endif()
    set(name "")
    if(line MATCHES "^(static +)?(struct|class|union|enum)( +class| +struct)? +([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_4})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using +[A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*) *$")
      # A using-declaration brings a name into the file's scope.
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^# *define +([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^(namespace|using|template|typedef|extern|static_assert|#)"
           AND line MATCHES "(::)?~?([A-Za-z_][A-Za-z0-9_]*) *(\\(|=|{| $)")
      if(NOT CMAKE_MATCH_1)
        set(name ${CMAKE_MATCH_2})
      endif()
    endif()
    if(name AND NOT name MATCHES "^(operator|const|constexpr|static|inline|void|int|bool|auto|return)$")
      list(APPEND names ${name})
      if(anonymous OR line MATCHES "^(static |#)")
        list(APPEND local ${name})
      endif()
    endif()
  endforeach()
  # `operator` declarations at file level count as a name of their own.
  if(content MATCHES "\n[^ \t\n][^\n]*operator *[^ A-Za-z0-9_]")
    list(APPEND names operator)
  endif()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES local)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" tokens "${content}")
  list(REMOVE_DUPLICATES tokens)
  list(REMOVE_DUPLICATES usings)
  list(SORT usings)
  set(${prefix}_names "${names}" PARENT_SCOPE)
  set(${prefix}_local "${local}" PARENT_SCOPE)
  string(JOIN "," token_text ${tokens})
  set(${prefix}_tokens ",${token_text}," PARENT_SCOPE)
  string(JOIN "," using_text ${usings})
  set(${prefix}_using "u${using_text}" PARENT_SCOPE)
endfunction()

# The names the project's headers declare at namespace level (column 0), as
# ",a,b,": a file whose own helper bears one of them could hide it from (or
# overload it for) a header's code or another file of its group that reaches
# the name through its headers, so that file stays alone.
function(drivon_unity_header_names out)
  get_property(known GLOBAL PROPERTY DRIVON_UNITY_HEADER_NAMES SET)
  if(NOT known)
    set(all "")
    foreach(folder IN LISTS ARGN)
      file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.hpp
           ${PROJECT_SOURCE_DIR}/${folder}/*.inl)
      foreach(header IN LISTS headers)
        drivon_unity_scan(${header} header)
        list(APPEND all ${header_names})
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES all)
    string(JOIN "," text ${all})
    set_property(GLOBAL PROPERTY DRIVON_UNITY_HEADER_NAMES ",${text},")
  endif()
  get_property(text GLOBAL PROPERTY DRIVON_UNITY_HEADER_NAMES)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# drivon_cxx_source_paths(<target> <out>): the absolute paths of the
# target's C++ source files (generator expressions left out).
function(drivon_cxx_source_paths target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(paths "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT source MATCHES "^\\$<")
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND paths ${path})
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# drivon_unity_library(<target>): groups the target's C++ sources as above.
function(drivon_unity_library target)
  drivon_cxx_source_paths(${target} paths)
  set(candidates "")
  foreach(path IN LISTS paths)
    if(NOT EXISTS ${path})
      continue()
    endif()
    get_filename_component(source_folder ${path} DIRECTORY)
    get_filename_component(source_folder ${source_folder} REALPATH)
    if("${target}:${source_folder}" IN_LIST DRIVON_UNITY_SHARED_FOLDERS)
      continue()
    endif()
    set(own FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES UNITY_GROUP)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND candidates ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  list(SORT candidates)
  list(LENGTH candidates count)
  if(count LESS 2)
    return()
  endif()
  # The groups follow the files' texts: an edit groups anew.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${candidates})
  drivon_unity_header_names(header_names ${DRIVON_UNITY_HEADER_FOLDERS})
  set(group_count 0)
  foreach(path IN LISTS candidates)
    drivon_unity_scan(${path} file)
    set(names ${file_names})
    set(tokens "${file_tokens}")
    set(using "${file_using}")
    set(alone FALSE)
    foreach(name IN LISTS file_local)
      string(FIND "${header_names}" ",${name}," at)
      if(at GREATER -1)
        set(alone TRUE)
        break()
      endif()
    endforeach()
    if(alone)
      continue()
    endif()
    set(chosen -1)
    if(group_count GREATER 0)
      math(EXPR last "${group_count} - 1")
      foreach(g RANGE ${last})
        if(group_${g}_size GREATER_EQUAL DRIVON_UNITY_SIZE OR NOT group_${g}_using STREQUAL using)
          continue()
        endif()
        set(clash FALSE)
        foreach(name IN LISTS names)
          string(FIND "${group_${g}_tokens}" ",${name}," at)
          if(at GREATER -1)
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          foreach(name IN LISTS group_${g}_names)
            string(FIND "${tokens}" ",${name}," at)
            if(at GREATER -1)
              set(clash TRUE)
              break()
            endif()
          endforeach()
        endif()
        if(NOT clash)
          set(chosen ${g})
          break()
        endif()
      endforeach()
    endif()
    if(chosen EQUAL -1)
      set(chosen ${group_count})
      math(EXPR group_count "${group_count} + 1")
      set(group_${chosen}_size 0)
      set(group_${chosen}_using "${using}")
      set(group_${chosen}_tokens "")
      set(group_${chosen}_names "")
    endif()
    math(EXPR group_${chosen}_size "${group_${chosen}_size} + 1")
    string(APPEND group_${chosen}_tokens "${tokens}")
    list(APPEND group_${chosen}_names ${names})
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${chosen})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# drivon_linked_libraries(<target> <out>): the library targets <target> links,
# directly or through the libraries it links, aliases resolved to the targets
# they name.
function(drivon_linked_libraries target out)
  set(found "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^\\$<" OR NOT TARGET ${link})
        continue()
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      if(NOT link IN_LIST found)
        list(APPEND found ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The standard library headers (and boost::intrusive_ptr) that the engine,
# game and harness files include most: what a precompiled header of them
# saves is most of each translation unit's parsing (about 1.5 s of the 5 s a
# sanitizer build spends on a unity group). Engine headers gain nothing there.
# A precompiled header shared by several programs (benchmarks, fuzz targets)
# leaves boost out: its assertions follow the definitions of each program.
set(DRIVON_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <functional>
  <limits> <list> <map> <memory> <mutex> <string> <type_traits> <utility> <vector>)
set(DRIVON_PCH_HEADERS ${DRIVON_PCH_STD_HEADERS} <boost/intrusive_ptr.hpp>)

# drivon_library_precompiled_header(<target>): with unity builds (the test
# command's build) a library of at least three C++ translation units
# (unity groups and files left alone) compiles DRIVON_PCH_HEADERS once as a
# precompiled header of its own, with its own options, and every one of its
# C++ translation units starts from it. Builds without unity builds (the
# player's Release build) are left as they are.
function(drivon_library_precompiled_header target)
  drivon_cxx_source_paths(${target} paths)
  set(units "")
  foreach(path IN LISTS paths)
    get_source_file_property(group ${path} TARGET_DIRECTORY ${target} UNITY_GROUP)
    if(group)
      list(APPEND units ${group})
    else()
      list(APPEND units ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES units)
  list(LENGTH units count)
  if(count LESS 3)
    return()
  endif()
  foreach(header IN LISTS DRIVON_PCH_HEADERS)
    target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${header}>)
  endforeach()
endfunction()

# drivon_unity_libraries(<folder>...): every library target defined in the
# folders (and below) that is not a unity build already nor uses precompiled
# headers becomes one (DRIVON_UNITY_BUILD).
function(drivon_unity_libraries)
  if(NOT DRIVON_UNITY_BUILD OR DRIVON_UNITY_SIZE LESS 2)
    return()
  endif()
  set(DRIVON_UNITY_HEADER_FOLDERS ${ARGN})
  # Programs that compile a library's sources themselves (fuzz targets with
  # stand-ins for the game) and also link that library take its other files
  # from its archive one object at a time: the files of those folders stay
  # alone in the libraries such a program links, so no group brings a second
  # copy of a file or a stand-in's original into the link. A program that
  # compiles a folder's files without linking their library leaves that
  # library's grouping alone.
  set(folders ${PROJECT_SOURCE_DIR})
  set(DRIVON_UNITY_SHARED_FOLDERS "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(source_dir ${target} SOURCE_DIR)
      get_target_property(sources ${target} SOURCES)
      if(type STREQUAL "INTERFACE_LIBRARY" OR NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        get_filename_component(source_folder ${path} DIRECTORY)
        get_filename_component(source_folder ${source_folder} REALPATH)
        string(FIND "${source_folder}/" "${source_dir}/" inside)
        if(NOT inside EQUAL 0)
          drivon_linked_libraries(${target} linked)
          foreach(library IN LISTS linked)
            list(APPEND DRIVON_UNITY_SHARED_FOLDERS "${library}:${source_folder}")
          endforeach()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(folders ${ARGN})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
        continue()
      endif()
      get_target_property(unity ${target} UNITY_BUILD)
      get_target_property(pch ${target} PRECOMPILE_HEADERS)
      get_target_property(pch_reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(unity OR pch OR pch_reuse)
        continue()
      endif()
      drivon_unity_library(${target})
      drivon_library_precompiled_header(${target})
    endforeach()
  endwhile()
endfunction()
