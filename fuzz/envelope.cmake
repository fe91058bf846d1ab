# The envelope file reader (both formats) on arbitrary file contents.
kr_fuzzer(fuzz_envelope SOURCE ${CMAKE_CURRENT_LIST_DIR}/envelope_fuzz.cpp
  DEPS zr_math zr_archive zr_kernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/envelope)
