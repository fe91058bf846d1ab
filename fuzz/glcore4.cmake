# The OpenGL 4 renderer's plain parsers: the level walks of DDS, PVR and KTX files and the
# shader-file section finder.
if(TARGET glcore4_formats)
  kr_fuzzer(fuzz_glcore4_containers SOURCE ${CMAKE_CURRENT_LIST_DIR}/glcore4_containers_fuzz.cpp
    DEPS glcore4_formats CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/glcore4_containers)
  kr_fuzzer(fuzz_glcore4_glsl SOURCE ${CMAKE_CURRENT_LIST_DIR}/glcore4_glsl_fuzz.cpp
    DEPS glcore4_formats CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/glcore4_glsl)
endif()
