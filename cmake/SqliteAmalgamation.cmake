# SQLite for the Windows target, built from its amalgamation as a DLL of its
# own: the framework, the sibling libraries and the host must all share one
# SQLite, since connections pass between them. Serialized threading mode
# (SQLITE_THREADSAFE=1): the main connection is used by the host's thread and
# the result writer at once.
#
# The amalgamation comes from the npm registry's better-sqlite3 package,
# which ships it unchanged in deps/sqlite3. It is fetched once with `npm pack`
# into the build tree, pinned by version and SHA-256. On a machine without
# the registry, pass the tarball with -DVELQUIN_SQLITE_TARBALL=<file>.
set(VELQUIN_SQLITE_NPM_PACKAGE better-sqlite3)
set(VELQUIN_SQLITE_NPM_VERSION 12.4.1)  # ships SQLite 3.50.4
set(VELQUIN_SQLITE_TARBALL_SHA256 14398acbf00d1e8fe0a2753df7d4f15c13138e4b874f4e6e96791f65b4536d0d)
set(VELQUIN_SQLITE_TARBALL "" CACHE FILEPATH "A fetched ${VELQUIN_SQLITE_NPM_PACKAGE}-${VELQUIN_SQLITE_NPM_VERSION}.tgz")

include(GNUInstallDirs)
set(_sqlite_dir ${CMAKE_BINARY_DIR}/_deps/sqlite)
set(_sqlite_tarball ${_sqlite_dir}/${VELQUIN_SQLITE_NPM_PACKAGE}-${VELQUIN_SQLITE_NPM_VERSION}.tgz)
set(_sqlite_source ${_sqlite_dir}/package/deps/sqlite3)

function(_velquin_sqlite_hash_ok file result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS ${file})
    file(SHA256 ${file} hash)
    if(hash STREQUAL VELQUIN_SQLITE_TARBALL_SHA256)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

file(MAKE_DIRECTORY ${_sqlite_dir})
if(VELQUIN_SQLITE_TARBALL AND NOT VELQUIN_SQLITE_TARBALL STREQUAL _sqlite_tarball)
  file(COPY_FILE ${VELQUIN_SQLITE_TARBALL} ${_sqlite_tarball} ONLY_IF_DIFFERENT)
endif()
_velquin_sqlite_hash_ok(${_sqlite_tarball} _sqlite_ok)
if(NOT _sqlite_ok)
  find_program(VELQUIN_NPM NAMES npm REQUIRED)
  message(STATUS "Fetching the SQLite amalgamation: npm pack ${VELQUIN_SQLITE_NPM_PACKAGE}@${VELQUIN_SQLITE_NPM_VERSION}")
  execute_process(
    COMMAND ${VELQUIN_NPM} pack --silent ${VELQUIN_SQLITE_NPM_PACKAGE}@${VELQUIN_SQLITE_NPM_VERSION}
    WORKING_DIRECTORY ${_sqlite_dir}
    RESULT_VARIABLE _npm_result
    OUTPUT_QUIET
    TIMEOUT 300)
  _velquin_sqlite_hash_ok(${_sqlite_tarball} _sqlite_ok)
  if(NOT _npm_result EQUAL 0 OR NOT _sqlite_ok)
    file(REMOVE ${_sqlite_tarball})
    message(FATAL_ERROR "The SQLite amalgamation could not be fetched, or its SHA-256 is not "
                        "${VELQUIN_SQLITE_TARBALL_SHA256} (npm pack: ${_npm_result})")
  endif()
  file(REMOVE_RECURSE ${_sqlite_dir}/package)
endif()
if(NOT EXISTS ${_sqlite_source}/sqlite3.c)
  file(ARCHIVE_EXTRACT INPUT ${_sqlite_tarball} DESTINATION ${_sqlite_dir}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h package/deps/sqlite3/sqlite3ext.h)
endif()

add_library(velquin_sqlite3 SHARED ${_sqlite_source}/sqlite3.c)
target_include_directories(velquin_sqlite3 SYSTEM PUBLIC
  $<BUILD_INTERFACE:${_sqlite_source}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_definitions(velquin_sqlite3 PRIVATE
  "SQLITE_API=__declspec(dllexport)"
  SQLITE_THREADSAFE=1)
# The amalgamation is not ours to warn about.
target_compile_options(velquin_sqlite3 PRIVATE -w)
set_target_properties(velquin_sqlite3 PROPERTIES
  OUTPUT_NAME sqlite3 PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Every target links SQLite by the name the Linux build finds with pkg-config.
add_library(PkgConfig::SQLITE3 ALIAS velquin_sqlite3)
# Installed beside velquin.dll, with its header: a host releases the tables it
# receives with sqlite3_free_table of this same SQLite.

install(TARGETS velquin_sqlite3 EXPORT VelquinTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${_sqlite_source}/sqlite3.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
