# Bitmap font glyph tables and colour-coded text: loading, layout, measuring and locating.
kr_fuzzer(fuzz_textlayout SOURCE ${CMAKE_CURRENT_LIST_DIR}/textlayout_fuzz.cpp
  DEPS zr_zriface zr_supervisor zr_archive zr_kernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/textlayout)
