# The model-file readers on arbitrary file contents: the chunked form (with its
# progressive-mesh descriptions) and the old text-header format.
kr_fuzzer(fuzz_modelform SOURCE ${CMAKE_CURRENT_LIST_DIR}/modelform_fuzz.cpp DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/modelform)
kr_fuzzer(fuzz_modelold SOURCE ${CMAKE_CURRENT_LIST_DIR}/modelold_fuzz.cpp DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/modelold)
