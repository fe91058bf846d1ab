# The sound sample loader (WAV, headerless and Ogg Vorbis files) and the stream source on
# arbitrary file contents.
kr_fuzzer(fuzz_soundsample SOURCE ${CMAKE_CURRENT_LIST_DIR}/soundsample_fuzz.cpp
  DEPS zr_supervisor zr_archive zr_kernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/soundsample)
