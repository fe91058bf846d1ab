# Random keys, typed characters, pastes, clicks and capacity changes fed to a one-line and a
# multi-line edit field; the buffer, length, caret and capacity invariants are checked.
kr_fuzzer(fuzz_edit SOURCE ${CMAKE_CURRENT_LIST_DIR}/edit_fuzz.cpp
  DEPS zr_zriface zr_supervisor zr_archive zr_kernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/edit)
