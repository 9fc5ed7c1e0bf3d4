# Fails when a folder of src/ includes a folder above it, or when a sibling
# library (libs/) includes more of src/ than the layers below the framework
# that are targets of their own. Run as
#   cmake -DSOURCE_DIR=<checkout> -P scripts/check_layers.cmake
# Each folder lists the folders of src/ its includes may name; a folder that
# has no list here (a new one) fails too, until its place is decided.
set(allowed_common     common)
set(allowed_extractors extractors)
set(allowed_media      common media)
set(allowed_store      common extractors media store)
set(allowed_quarantine common extractors media store quarantine)
set(allowed_analysis   common extractors media store quarantine analysis)
# The import and the records hold the writer back through the analysis
# control; nothing in the analysis knows of them.
set(allowed_import     common extractors media store quarantine analysis import)
set(allowed_records    common extractors media store quarantine analysis records)
set(allowed_framework  common extractors media store quarantine analysis import records framework)
set(allowed_libs       common extractors media)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

file(GLOB src_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(layers)
foreach(folder ${src_folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${folder})
    list(APPEND layers ${folder})
  endif()
endforeach()

set(failures 0)
function(check_file path folder)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" target "${line}")
    list(FIND layers ${target} is_layer)
    if(is_layer EQUAL -1)
      continue()  # not a folder of src/ (libs' own folders)
    endif()
    list(FIND allowed_${folder} ${target} ok)
    if(ok EQUAL -1)
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
      message(SEND_ERROR "${shown}: ${folder}/ may not include ${target}/ (${line})")
      math(EXPR count "${failures} + 1")
      set(failures ${count} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

foreach(folder ${layers})
  if(NOT DEFINED allowed_${folder})
    message(SEND_ERROR "src/${folder}/ has no place among the layers in scripts/check_layers.cmake")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cc)
  foreach(path ${files})
    check_file(${path} ${folder})
  endforeach()
endforeach()

file(GLOB_RECURSE lib_files ${SOURCE_DIR}/libs/*.h ${SOURCE_DIR}/libs/*.cc)
foreach(path ${lib_files})
  check_file(${path} libs)
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) or folder(s) out of the layers")
endif()
message(STATUS "every include points down a layer")
