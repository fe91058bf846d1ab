# The collision-mesh reader on arbitrary file contents, and the queries on what it keeps.
kr_fuzzer(fuzz_readobb SOURCE ${CMAKE_CURRENT_LIST_DIR}/readobb_fuzz.cpp DEPS zr_oe
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/readobb)
