# The mesh material-spec parser on arbitrary text.
kr_fuzzer(fuzz_materialspec SOURCE ${CMAKE_CURRENT_LIST_DIR}/materialspec_fuzz.cpp
  DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/materialspec)
