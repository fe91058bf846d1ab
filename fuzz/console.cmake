# The command-line splitter, the command processor and the saved-line writer on arbitrary text.
kr_fuzzer(fuzz_console SOURCE ${CMAKE_CURRENT_LIST_DIR}/console_fuzz.cpp
  DEPS zr_console
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/console)
