# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # A compile that starts from a precompiled header is cached only with
  # this sloppiness (the header's file is hashed all the same).
  set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

# Programs and shared libraries link with mold where it is installed
# (scripts/install-deps.sh installs it): many large instrumented test
# programs link in a fraction of the time the default linker takes.
option(DRIVON_MOLD "Link with mold when it is installed" ON)
if(DRIVON_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold DRIVON_HAVE_MOLD)
  if(DRIVON_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# The engine and the libraries beside it (Zorvex, Qan, the online framework
# and client, the platform layer) are static by default. DRIVON_SHARED_LIBS
# makes them shared: each then exists once on disk rather than copied into
# every test, benchmark and replay program, which keeps a sanitizer build's
# instrumented code small enough to build everything (scripts/run-tests.sh
# turns it on). The game's modules and the allocation hooks stay static and
# are linked into each program, whose global allocation operators so replace
# the standard ones (and the sanitizers').
option(DRIVON_SHARED_LIBS "Build the engine and the libraries beside it as shared libraries" OFF)
if(DRIVON_SHARED_LIBS)
  set(DRIVON_LIBRARY_TYPE SHARED)
else()
  set(DRIVON_LIBRARY_TYPE STATIC)
endif()

if(DRIVON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Detecting a stack frame used after its function returned is off unless
  # ASAN_OPTIONS turns it on (detect_stack_use_after_return), and neither the
  # tests nor the game do; clang's default still instruments every function
  # for it, which costs about a tenth of the compile time and slows every call.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-address-use-after-return=never)
  endif()
endif()

# libFuzzer in the sanitizer build (clang only): the fuzz targets become
# libFuzzer programs, <build>/fuzz/<target>, in place of the corpus-replay
# programs (cmake/DrivonFuzzReplay.cmake); only their own files carry the
# coverage instrumentation. One build then serves the tests and the corpus
# replay and proves the targets build (scripts/run-tests.sh builds it this
# way); fuzzing itself is best done in the fuzz/ project, which instruments
# every library.
option(DRIVON_LIBFUZZER "With DRIVON_SANITIZE under clang: build the fuzz targets as libFuzzer programs" OFF)
if(DRIVON_LIBFUZZER)
  if(NOT DRIVON_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DRIVON_LIBFUZZER needs DRIVON_SANITIZE and clang (CC=clang CXX=clang++)")
  endif()
endif()

# ThreadSanitizer: a separate build of the threaded modules and their tests
# (scripts/run-tests.sh builds only those targets in it; the test support
# library there holds only the files they use, so other programs do not link).
option(DRIVON_TSAN "Build with ThreadSanitizer" OFF)
if(DRIVON_TSAN)
  if(DRIVON_SANITIZE)
    message(FATAL_ERROR "DRIVON_TSAN and DRIVON_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The tour of every page in an X window (tests/shell/TourTest.cpp) as ctest
# entries. Its brief part: every page and text field at 640x480, and the
# career, corner pages and text fields at 1280x1024. The whole walk adds the
# rest of the pages at 1280x1024 and every race type driven to its debrief in
# the small window and started in the large one (seven more programs, about
# ten more minutes of processor time under the sanitizers, most of it Mesa's
# software drawing), registered with DRIVON_TOUR_WHOLE: the test command
# turns it on where it has four cores or more (on two it would take the
# command past half an hour). DRIVON_TOUR_TESTS off leaves the binary built
# and unrun.
option(DRIVON_TOUR_TESTS "Register the tour test's ctest entries" ON)
option(DRIVON_TOUR_WHOLE "Register the whole tour: every area and race type" OFF)
# With the whole tour, its races driven to their debriefs in the large window
# too: each costs about three times a small window's race.
option(DRIVON_TOUR_LARGE_RACES "Register the tour's races at 1280x1024 too" OFF)


# The races of two game processes on the real clock (the LAN tests, the
# tour's LAN part) need their cores when they want them: a host kicks a
# player whose frames come late. DRIVON_TEST_YIELD runs every other test
# entry at the lowest CPU priority (nice 19), so that it only takes what
# the races leave. DRIVON_LAN_RACES_IN_TURN runs the races one at a time,
# each counting as one of ctest's slots, beside the other entries from the
# start (the test command turns it on where it has fewer than four cores:
# a race asking for every core there ran only once every other entry had
# ended, on about half the machine, for eight minutes).
option(DRIVON_TEST_YIELD "Run the test entries without a real-clock race at the lowest CPU priority" OFF)
option(DRIVON_LAN_RACES_IN_TURN "Run the real-clock LAN races one at a time beside the other entries" OFF)
