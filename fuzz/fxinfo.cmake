# The effect definition parser on arbitrary file contents.
kr_fuzzer(fuzz_fxinfo SOURCE ${CMAKE_CURRENT_LIST_DIR}/fxinfo_fuzz.cpp
  DEPS zr_fx zr_archive zr_kernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fxinfo)
