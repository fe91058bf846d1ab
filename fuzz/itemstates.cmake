# The network-state readers of the add-on, storage, mission and general items on arbitrary bytes.
kr_fuzzer(fuzz_itemstates SOURCE ${CMAKE_CURRENT_LIST_DIR}/itemstates_fuzz.cpp
  DEPS zr_addons zr_items zr_encode
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/itemstates)
