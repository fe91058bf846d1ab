# Demo playback on arbitrary demo files: the header and scene check, the scene records and
# the event records fed to a receiver that reads every state it is handed.
kr_fuzzer(fuzz_demo SOURCE ${CMAKE_CURRENT_LIST_DIR}/demo_fuzz.cpp DEPS client
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/demo)
# The chat filter on arbitrary word lists and texts.
kr_fuzzer(fuzz_chatfilter SOURCE ${CMAKE_CURRENT_LIST_DIR}/chatfilter_fuzz.cpp DEPS client
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/chatfilter)
