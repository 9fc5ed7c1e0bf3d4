# Debian's packages, found through pkg-config (see the README for the list).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(WIN32)
  # Debian has none of these built for Windows: SQLite comes from its
  # amalgamation. The sibling libraries' own libraries come from the prefix
  # that scripts/windows-deps.sh builds; without one the siblings are stubs.
  include(${CMAKE_CURRENT_LIST_DIR}/SqliteAmalgamation.cmake)
  set(VELQUIN_WIN32_DEPS "" CACHE PATH "The prefix scripts/windows-deps.sh built (empty: stub siblings)")
  set(VELQUIN_REAL_SIBLINGS OFF)
  if(VELQUIN_WIN32_DEPS)
    if(NOT EXISTS ${VELQUIN_WIN32_DEPS}/.complete)
      message(FATAL_ERROR "VELQUIN_WIN32_DEPS=${VELQUIN_WIN32_DEPS} is no complete prefix of scripts/windows-deps.sh")
    endif()
    # Searched like the toolchain's own root, and pkg-config reads only the
    # prefix's and the target's files, never the build machine's.
    list(APPEND CMAKE_FIND_ROOT_PATH ${VELQUIN_WIN32_DEPS})
    set(ENV{PKG_CONFIG_LIBDIR} "${VELQUIN_WIN32_DEPS}/lib/pkgconfig:/usr/${VELQUIN_MINGW_TRIPLET}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
    pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
    pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
    pkg_check_modules(LIBMAGIC REQUIRED IMPORTED_TARGET libmagic)
    pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
    pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
    set(VELQUIN_REAL_SIBLINGS ON)
  endif()
  return()
endif()
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(LIBMAGIC REQUIRED IMPORTED_TARGET libmagic)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
# Face detection (libs/face_detection): dlib, and of OpenCV only the
# cascade detector and the image operations it needs, with the cascade
# files of opencv-data.
# dlib's headers call LAPACK and BLAS themselves (Debian's dlib is built
# with them); LAPACK comes first, since it needs BLAS.
find_library(VELQUIN_DLIB_LIBRARY dlib REQUIRED)
find_library(VELQUIN_LAPACK lapack REQUIRED)
find_library(VELQUIN_BLAS blas REQUIRED)
set(VELQUIN_DLIB ${VELQUIN_DLIB_LIBRARY} ${VELQUIN_LAPACK} ${VELQUIN_BLAS})
find_path(VELQUIN_OPENCV_INCLUDE_DIR opencv2/objdetect.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(VELQUIN_OPENCV_OBJDETECT opencv_objdetect REQUIRED)
find_library(VELQUIN_OPENCV_IMGPROC opencv_imgproc REQUIRED)
find_library(VELQUIN_OPENCV_CORE opencv_core REQUIRED)
set(VELQUIN_OPENCV_LIBRARIES ${VELQUIN_OPENCV_OBJDETECT} ${VELQUIN_OPENCV_IMGPROC} ${VELQUIN_OPENCV_CORE})
find_path(VELQUIN_HAAR_CASCADE_DIR haarcascade_eye.xml PATHS /usr/share/opencv4/haarcascades NO_DEFAULT_PATH)
if(NOT VELQUIN_HAAR_CASCADE_DIR)
  set(VELQUIN_HAAR_CASCADE_DIR /usr/share/opencv4/haarcascades)
endif()
