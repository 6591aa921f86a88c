# Refuses an #include of a higher layer from a lower one.
# Run as: cmake -DSOURCE_DIR=<repo>/src -P layering_check.cmake
#
# The layers, lowest first; cluster (rendering over MPI processes) sits on
# the driver, frontend (the desktop window) on top.
set(LAYERS platform core texture shapes render scene imagefiles driver cluster frontend)

# Upward includes that are known and still to be removed ("file -> header"):
# none. Keep it that way.
set(KNOWN_UPWARD
)

# platform/fltk_* belong to the desktop window.
set(failures "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(file ${files})
  string(REGEX MATCH "^[a-z]+" layer "${file}")
  if(file MATCHES "^platform/fltk_")
    set(layer frontend)
  endif()
  list(FIND LAYERS ${layer} rank)
  if(rank LESS 0)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"[a-z]+/")
  foreach(line ${includes})
    string(REGEX MATCH "\"([a-z]+)/([^\"]+)\"" _ "${line}")
    set(target_layer ${CMAKE_MATCH_1})
    set(header "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    if(header MATCHES "^platform/fltk_")
      set(target_layer frontend)
    endif()
    list(FIND LAYERS ${target_layer} target_rank)
    if(target_rank GREATER rank)
      list(FIND KNOWN_UPWARD "${file} -> ${header}" known)
      if(known LESS 0)
        list(APPEND failures "${file} includes ${header} (${layer} is below ${target_layer})")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes of a higher layer:\n  ${text}")
endif()
