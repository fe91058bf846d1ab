# Mounting archives from fuzz bytes and reading every entry; the media tokenizer and line reader.
kr_fuzzer(fuzz_archive SOURCE ${CMAKE_CURRENT_LIST_DIR}/archive_fuzz.cpp DEPS zr_archive
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/archive)
kr_fuzzer(fuzz_media SOURCE ${CMAKE_CURRENT_LIST_DIR}/media_fuzz.cpp DEPS zr_archive
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/media)
