# Debian's packages, found through pkg-config (see the README for the list).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(WIN32)
  # Debian has none of these built for Windows: SQLite comes from its
  # amalgamation, and the sibling libraries that need the rest are stubs there.
  include(${CMAKE_CURRENT_LIST_DIR}/SqliteAmalgamation.cmake)
  return()
endif()
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(LIBMAGIC REQUIRED IMPORTED_TARGET libmagic)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
