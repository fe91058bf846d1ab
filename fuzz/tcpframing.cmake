# The TCP packet framing of ZRPacketTCP::OnReadable on arbitrary streams over a socket pair.
kr_fuzzer(fuzz_tcpframing SOURCE ${CMAKE_CURRENT_LIST_DIR}/tcpframing_fuzz.cpp
  DEPS zr_net
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/tcpframing)
