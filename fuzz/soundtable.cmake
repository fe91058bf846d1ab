# The sound table reader on arbitrary file contents.
kr_fuzzer(fuzz_soundtable SOURCE ${CMAKE_CURRENT_LIST_DIR}/soundtable_fuzz.cpp
  DEPS zr_supervisor zr_archive zr_kernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/soundtable)
