# The PNG and JPEG readers on fuzz bytes (an image file's contents).
kr_fuzzer(fuzz_pngread SOURCE ${CMAKE_CURRENT_LIST_DIR}/pngread_fuzz.cpp DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/pngread)
kr_fuzzer(fuzz_jpegread SOURCE ${CMAKE_CURRENT_LIST_DIR}/jpegread_fuzz.cpp DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/jpegread)
