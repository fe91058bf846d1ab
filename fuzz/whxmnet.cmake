# The game protocol client: the record decoder, fragment reassembly and the login reply readers.
kr_fuzzer(fuzz_whxm_records SOURCE ${CMAKE_CURRENT_LIST_DIR}/whxm_records_fuzz.cpp
  DEPS zr_whxmnet
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/whxm_records)
kr_fuzzer(fuzz_whxm_fragments SOURCE ${CMAKE_CURRENT_LIST_DIR}/whxm_fragments_fuzz.cpp
  DEPS zr_whxmnet
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/whxm_fragments)
kr_fuzzer(fuzz_whxm_login SOURCE ${CMAKE_CURRENT_LIST_DIR}/whxm_login_fuzz.cpp
  DEPS zr_whxmnet
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/whxm_login)
