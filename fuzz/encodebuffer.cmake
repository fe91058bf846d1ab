# The EncodeBuffer readers (every field kind, quantised values too) on arbitrary bytes.
kr_fuzzer(fuzz_encodebuffer SOURCE ${CMAKE_CURRENT_LIST_DIR}/encodebuffer_fuzz.cpp
  DEPS zr_encode
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/encodebuffer)
