# The UDP transport's datagram and header parser on arbitrary datagrams, in every state.
kr_fuzzer(fuzz_datagram SOURCE ${CMAKE_CURRENT_LIST_DIR}/net_fuzz.cpp
  DEPS zr_net
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/datagram)
