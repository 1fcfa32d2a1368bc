# The layers of the code: one folder each, one library each. The
# zelbor_layer() calls in CMakeLists.txt, from the bottom up, are the only
# table of them. This file turns each call into its library and writes the
# whole table into the build tree (layers.json), where
# scripts/check-layers.py reads it to check the includes and the symbols,
# and to write the README's copy of it.
#
#   zelbor_layer(zelbor_NAME FOLDER dir ABOUT "what the folder holds"
#                [USES zelbor_LOWER...] [EXCLUDE regex] [BUILT_IF value])
#
# USES names every layer whose code this one may use, not only the ones it
# reaches first: the checker allows exactly these, and linking them all
# costs nothing. Each must be declared before, so the table has no circle.
# EXCLUDE keeps sources of the folder out of the library (an executable's
# main). BUILT_IF false keeps the layer in the table but builds no library:
# the checker then knows that this build has no objects of it. A folder's
# sources are picked up as they are added, so a new file needs no edit.

set_property(GLOBAL PROPERTY ZELBOR_LAYER_ENTRIES "")
set_property(GLOBAL PROPERTY ZELBOR_LAYER_NAMES "")
set_property(GLOBAL PROPERTY ZELBOR_LAYERS_BUILT "")

# A JSON string of text, which the ABOUT texts need (quotes, backslashes).
function(zelbor_json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(zelbor_layer library)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "FOLDER;ABOUT;EXCLUDE;BUILT_IF" "USES")
  if(LAYER_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelbor_layer(${library}): unknown arguments ${LAYER_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT library MATCHES "^zelbor_([a-z0-9_]+)$")
    message(FATAL_ERROR "zelbor_layer(${library}): a layer's library is called zelbor_NAME")
  endif()
  set(name ${CMAKE_MATCH_1})
  if(NOT LAYER_FOLDER OR NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${LAYER_FOLDER})
    message(FATAL_ERROR "zelbor_layer(${library}): FOLDER names no folder of the source tree")
  endif()
  if(NOT LAYER_ABOUT)
    message(FATAL_ERROR "zelbor_layer(${library}): ABOUT says what the folder holds")
  endif()
  set(built ON)
  if(DEFINED LAYER_BUILT_IF AND NOT LAYER_BUILT_IF)
    set(built OFF)
  endif()

  get_property(names GLOBAL PROPERTY ZELBOR_LAYER_NAMES)
  get_property(names_built GLOBAL PROPERTY ZELBOR_LAYERS_BUILT)
  if(name IN_LIST names)
    message(FATAL_ERROR "zelbor_layer(${library}): declared twice")
  endif()
  set(uses_json)
  foreach(use ${LAYER_USES})
    string(REGEX REPLACE "^zelbor_" "" used "${use}")
    if(NOT use MATCHES "^zelbor_" OR NOT used IN_LIST names)
      message(FATAL_ERROR "zelbor_layer(${library}): uses ${use}, which is no layer declared "
                          "before it (the layers are declared from the bottom up)")
    endif()
    if(built AND NOT used IN_LIST names_built)
      message(FATAL_ERROR "zelbor_layer(${library}): uses ${use}, which this build leaves out")
    endif()
    list(APPEND uses_json "\"${used}\"")
  endforeach()
  list(JOIN uses_json ", " uses_json)

  if(built)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${LAYER_FOLDER}/*.cpp)
    if(LAYER_EXCLUDE)
      list(FILTER files EXCLUDE REGEX "${LAYER_EXCLUDE}")
    endif()
    add_library(${library} STATIC ${files})
    target_include_directories(${library} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${library} PUBLIC ${LAYER_USES})
    set_property(GLOBAL APPEND PROPERTY ZELBOR_LAYERS_BUILT ${name})
  endif()

  zelbor_json_string("${LAYER_ABOUT}" about_json)
  if(built)
    set(built_json true)
  else()
    set(built_json false)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELBOR_LAYER_NAMES ${name})
  # The entries are one string, not a CMake list, which would split an
  # ABOUT text at its semicolons.
  get_property(entries GLOBAL PROPERTY ZELBOR_LAYER_ENTRIES)
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "    {\"name\": \"${name}\", \"library\": \"${library}\", "
                        "\"folder\": \"${LAYER_FOLDER}\", \"uses\": [${uses_json}], "
                        "\"built\": ${built_json},\n     \"about\": ${about_json}}")
  set_property(GLOBAL PROPERTY ZELBOR_LAYER_ENTRIES "${entries}")
endfunction()

# Written once every layer is declared; rewritten only when the table
# changed, so that nothing that reads it is made again for nothing.
function(zelbor_write_layer_table)
  get_property(entries GLOBAL PROPERTY ZELBOR_LAYER_ENTRIES)
  set(ZELBOR_LAYER_TABLE "{\"layers\": [\n${entries}\n]}\n")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layers.json CONTENT "@ZELBOR_LAYER_TABLE@" @ONLY)
endfunction()
