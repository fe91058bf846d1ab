# kr_plugin(<target> SOURCES <files...> [DEPS <targets...>] [DEFINITIONS <defs...>]
#           [OUTPUT_DIRECTORY <dir>] [OUTPUT_NAME <name>])
# A driver plug-in: a loadable module <name>.so (<name> defaults to the target name) that exports only GetDrivers. It carries its
# own copies of the renderer interface's base bodies and of every static library it links
# (allocator, assertion routine, matrix stack), all bound inside the module. Plug-ins go to
# the drivers folder beside the program (${PROJECT_BINARY_DIR}/drivers) unless another
# output directory is given (the test plug-ins).
set(KR_PLUGIN_DIR ${CMAKE_CURRENT_LIST_DIR})
function(kr_plugin name)
  cmake_parse_arguments(KR "" "OUTPUT_DIRECTORY;OUTPUT_NAME" "SOURCES;DEPS;DEFINITIONS" ${ARGN})
  if(NOT KR_OUTPUT_DIRECTORY)
    set(KR_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/drivers)
  endif()
  if(NOT KR_OUTPUT_NAME)
    set(KR_OUTPUT_NAME ${name})
  endif()
  add_library(${name} MODULE ${KR_SOURCES}
    ${KR_PLUGIN_DIR}/zrgl.cpp ${KR_PLUGIN_DIR}/zrgl_enums.cpp ${KR_PLUGIN_DIR}/zrsounddriver.cpp)
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${KR_OUTPUT_NAME} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${KR_OUTPUT_DIRECTORY}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${KR_PLUGIN_DIR}/plugin.map)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KR_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${KR_DEFINITIONS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--version-script=${KR_PLUGIN_DIR}/plugin.map)
  target_link_libraries(${name} PRIVATE ${KR_DEPS})
endfunction()
