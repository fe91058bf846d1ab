# The ship item's network state reader on arbitrary bytes, with and without its ship object.
kr_fuzzer(fuzz_shipitemstate SOURCE ${CMAKE_CURRENT_LIST_DIR}/shipitemstate_fuzz.cpp
  DEPS zr_addons zr_oeobjects zr_items zr_encode
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/shipitemstate)
