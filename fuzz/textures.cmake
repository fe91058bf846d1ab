# The TGA, raw, texture container and GTX readers and the DDS decompression on fuzz bytes.
foreach(name tgaread rawread containerread gtxread decompress)
  kr_fuzzer(fuzz_${name} SOURCE ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp DEPS zr_supervisor
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
endforeach()
