# The layering rules of the includes, run as a test:
#   cmake -DROOT=<source tree> -P cmake/check_includes.cmake
# - no file under zr/supervisor or zr/zrgl includes oe/ or client/ (the renderer framework
#   and its plug-ins sit below the object engine and the program);
# - no file under radar/, input/, iup/ or zr/ includes client/ (the program sits on top);
# - the toolkit's parts include only the parts below them: iup/core nothing of iup/driver,
#   iup/controls, iup/dialogs or iup/iuplua5; iup/driver nothing of the three above it;
#   iup/controls and iup/dialogs nothing of iup/iuplua5 (the dialogs may use the controls'
#   header-only helpers, iup/controls nothing of iup/dialogs).
# - the client's sub-folders, bottom up data, engine, view, loop, lua, app: none includes a
#   folder above it (their tests/ may include any of them).
# Every offending include is listed as "<file>:<line>: <include> (<rule>)"; the script fails
# when there is one.


cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "check_includes: ROOT (the source tree) is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(offences 0)
# check_folders(<folders> <forbidden prefixes> <rule> <exempt headers> [SKIP_TESTS])
function(check_folders folders forbidden rule exempt)
  set(skip_tests FALSE)
  if("SKIP_TESTS" IN_LIST ARGN)
    set(skip_tests TRUE)
  endif()
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${ROOT}/${folder})
      continue()
    endif()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
      ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cpp
      ${ROOT}/${folder}/*.inl)
    foreach(file IN LISTS files)
      if(skip_tests AND file MATCHES "(^|/)tests/")
        continue()
      endif()
      file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      if(NOT lines)
        continue()
      endif()
      # Line numbers: the position of each include line in the whole file.
      file(STRINGS ${ROOT}/${file} all)
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
        set(bad FALSE)
        foreach(prefix IN LISTS forbidden)
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0)
            set(bad TRUE)
          endif()
        endforeach()
        if(bad AND NOT header IN_LIST exempt)
          list(FIND all "${line}" index)
          math(EXPR number "${index} + 1")
          message("${file}:${number}: ${header} (${rule})")
          math(EXPR n "${offences} + 1")
          set(offences ${n} PARENT_SCOPE)
          set(offences ${n})
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

check_folders("zr/supervisor;zr/zrgl" "oe/;client/" "the renderer framework includes neither oe/ nor client/" "")
check_folders("radar;input;iup;zr" "client/" "only the program includes client/" "")
check_folders("iup/core" "iup/driver/;iup/controls/;iup/dialogs/;iup/iuplua5/"
  "the toolkit's core includes nothing above it" "")
check_folders("iup/driver" "iup/controls/;iup/dialogs/;iup/iuplua5/"
  "the toolkit's driver includes nothing above it" "")
check_folders("iup/controls" "iup/dialogs/;iup/iuplua5/" "the toolkit's controls include nothing above them" "")
check_folders("iup/dialogs" "iup/iuplua5/" "the predefined dialogs include nothing of the binding" "")
set(client_parts data engine view loop lua app)
set(above ${client_parts})
foreach(part IN LISTS client_parts)
  list(REMOVE_AT above 0)
  set(forbidden)
  foreach(p IN LISTS above)
    list(APPEND forbidden client/${p}/)
  endforeach()
  if(forbidden)
    check_folders("client/${part}" "${forbidden}" "client/${part} includes only the client's folders below it" ""
                  SKIP_TESTS)
  endif()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) against the layering")
endif()
message("includes follow the layering")
