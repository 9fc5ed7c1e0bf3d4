# Install rules: the library, the sibling libraries, the header, pkg-config
# and CMake package files. Both package files are relocatable: the pkg-config
# file finds its prefix from its own place (pcfiledir), the CMake package from
# the place of its files, so `cmake --install build --prefix DIR` works for
# any DIR.
include(CMakePackageConfigHelpers)

set(VELQUIN_SIBLING_TARGETS
  velquin_audio_extractor velquin_video_extractor velquin_image_extractor velquin_text_extractor
  velquin_chapter_analyser velquin_mood_analyser velquin_image_analyser)

# The framework finds its sibling libraries beside itself once installed.
set_target_properties(velquin ${VELQUIN_SIBLING_TARGETS} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS velquin EXPORT VelquinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# In the export set too: the framework links them by name, so CMake hosts
# must know where they lie.
install(TARGETS ${VELQUIN_SIBLING_TARGETS} EXPORT VelquinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/velquin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config. A host releases the library's tables with sqlite3_free_table,
# so SQLite is part of what it links.
set(_velquin_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH _velquin_pc_to_prefix "/prefix/${_velquin_pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" _velquin_pc_to_prefix "${_velquin_pc_to_prefix}")
set(VELQUIN_PC_PREFIX "\${pcfiledir}/${_velquin_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/velquin.pc.in ${PROJECT_BINARY_DIR}/velquin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velquin.pc DESTINATION ${_velquin_pc_dir})

# CMake package: find_package(Velquin) gives the imported target Velquin::velquin.
set(_velquin_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Velquin)
install(EXPORT VelquinTargets NAMESPACE Velquin:: FILE VelquinTargets.cmake DESTINATION ${_velquin_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelquinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelquinConfig.cmake INSTALL_DESTINATION ${_velquin_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelquinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelquinConfig.cmake ${PROJECT_BINARY_DIR}/VelquinConfigVersion.cmake
  DESTINATION ${_velquin_cmake_dir})
