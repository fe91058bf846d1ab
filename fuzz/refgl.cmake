# The reference renderer's [refgl] settings (read, clamped and written back), its mode-list
# filter and its extension-name match, on arbitrary input.
if(TARGET refgl_core)
  kr_fuzzer(fuzz_refgl SOURCE ${CMAKE_CURRENT_LIST_DIR}/refgl_fuzz.cpp
    DEPS refgl_core zr_supervisor
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/refgl)
endif()
# Its DDS header read and level walk, with the CPU decoder over the walked levels.
if(TARGET refgl_core)
  kr_fuzzer(fuzz_refgl_dds SOURCE ${CMAKE_CURRENT_LIST_DIR}/refgl_dds_fuzz.cpp
    DEPS refgl_core zr_supervisor
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/refgl_dds)
endif()
# Its program-text reader: variants, end markers and parameter declarations.
if(TARGET refgl_core)
  kr_fuzzer(fuzz_refgl_programs SOURCE ${CMAKE_CURRENT_LIST_DIR}/refgl_programs_fuzz.cpp
    DEPS refgl_core zr_supervisor
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/refgl_programs)
endif()
