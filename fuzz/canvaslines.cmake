# The canvas's "CANVASLINES" text parser.
kr_fuzzer(fuzz_canvaslines SOURCE ${CMAKE_CURRENT_LIST_DIR}/canvaslines_fuzz.cpp DEPS iup
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/canvaslines)
