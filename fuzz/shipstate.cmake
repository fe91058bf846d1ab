# The ship's network state reader on arbitrary bits, for small and large ships, free and with
# their carrier in the world.
kr_fuzzer(fuzz_shipstate SOURCE ${CMAKE_CURRENT_LIST_DIR}/shipstate_fuzz.cpp DEPS zr_oeobjects
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/shipstate)
