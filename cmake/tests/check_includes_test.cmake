# The include check on a small tree with known offences: it fails, names exactly those, and
# lets the allowed includes (the collision library's among them) pass.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/includes_bad
                        -P ${CMAKE_CURRENT_LIST_DIR}/../check_includes.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(out "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${out}")
endif()
set(expected
  "zr/supervisor/scene/upward.cpp:4: oe/oeobject.h (the renderer framework includes neither oe/ nor client/)"
  "zr/supervisor/scene/upward.cpp:5: client/clientengine.h (the renderer framework includes neither oe/ nor client/)"
  "zr/supervisor/scene/upward.cpp:5: client/clientengine.h (only the program includes client/)"
  "radar/radarview.h:3: client/gameloop.h (only the program includes client/)"
  "iup/core/upward.cpp:3: iup/driver/iupkr_tables.h (the toolkit's core includes nothing above it)"
  "iup/driver/upward.cpp:3: iup/controls/iupkr_controls.h (the toolkit's driver includes nothing above it)"
  "client/view/upward.cpp:5: client/loop/gameloop.h (client/view includes only the client's folders below it)"
  "7 include(s) against the layering")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "missing \"${line}\" in:\n${out}")
  endif()
endforeach()
foreach(allowed zr/collide/obbtree.h zr/collide/workerthread.h oe/whxmobject.h zr/supervisor/core iup/core
                client/view/camera.h client/engine/clientengine.h client/data/configvars.h client/luafunctions.h
                client/app/gamemain.h)
  string(FIND "${out}" ": ${allowed}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "\"${allowed}\" was reported:\n${out}")
  endif()
endforeach()
