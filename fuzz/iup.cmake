# The UI toolkit core: the attribute text, the size, EXPAND and colour readers with a layout
# pass, and the hash table against a model.
kr_fuzzer(fuzz_iup_attributes SOURCE ${CMAKE_CURRENT_LIST_DIR}/iup_attributes_fuzz.cpp
  DEPS iup
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/iup_attributes)
kr_fuzzer(fuzz_iup_sizes SOURCE ${CMAKE_CURRENT_LIST_DIR}/iup_sizes_fuzz.cpp
  DEPS iup
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/iup_sizes)
kr_fuzzer(fuzz_itable SOURCE ${CMAKE_CURRENT_LIST_DIR}/itable_fuzz.cpp
  DEPS iup
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/itable)
kr_fuzzer(fuzz_iup_colors SOURCE ${CMAKE_CURRENT_LIST_DIR}/iup_colors_fuzz.cpp
  DEPS iup
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/iup_colors)
