# Decoder fuzz targets of the block compressors.
kr_fuzzer(fuzz_lzss SOURCE ${CMAKE_CURRENT_LIST_DIR}/lzss_fuzz.cpp DEPS zr_encode
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/lzss)
kr_fuzzer(fuzz_lzhuf SOURCE ${CMAKE_CURRENT_LIST_DIR}/lzhuf_fuzz.cpp DEPS zr_encode
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/lzhuf)
kr_fuzzer(fuzz_lz4 SOURCE ${CMAKE_CURRENT_LIST_DIR}/lz4_fuzz.cpp DEPS zr_encode
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/lz4)
