# The ini reader and writer on arbitrary file contents.
kr_fuzzer(fuzz_ini SOURCE ${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp
  DEPS zr_kernel zr_archive
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ini)
