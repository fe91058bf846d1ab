# The mesh manager's .lod list reader on arbitrary list contents.
kr_fuzzer(fuzz_meshlist SOURCE ${CMAKE_CURRENT_LIST_DIR}/meshlist_fuzz.cpp
  DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/meshlist)
