# The dialog-description language's loader.
kr_fuzzer(fuzz_led SOURCE ${CMAKE_CURRENT_LIST_DIR}/led_fuzz.cpp DEPS iup
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/led)
