# The scene octree under arbitrary insert, move, remove and query sequences, checked against
# brute force.
kr_fuzzer(fuzz_sceneoctree SOURCE ${CMAKE_CURRENT_LIST_DIR}/sceneoctree_fuzz.cpp
  DEPS zr_supervisor
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/sceneoctree)
