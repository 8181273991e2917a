# Every dependency comes from the distribution's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Boost 1.74 REQUIRED)
find_package(SDL2 REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# The intro movie: FFmpeg's C libraries.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)

find_library(MPCDEC_LIBRARY NAMES mpcdec REQUIRED)
find_path(MPCDEC_INCLUDE_DIR mpc/mpcdec.h REQUIRED)
add_library(Drivon::mpcdec UNKNOWN IMPORTED)
set_target_properties(Drivon::mpcdec PROPERTIES
  IMPORTED_LOCATION ${MPCDEC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MPCDEC_INCLUDE_DIR})

if(DRIVON_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(DRIVON_BENCH)
  find_package(benchmark REQUIRED)
endif()
