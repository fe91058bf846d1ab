# Input names and binding lines: names resolve and print back to the same code, and a binding
# file of arbitrary lines saves into one that reads back to the same bindings.
kr_fuzzer(fuzz_inputbind SOURCE ${CMAKE_CURRENT_LIST_DIR}/inputbind_fuzz.cpp
  DEPS zr_input
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/inputbind)
