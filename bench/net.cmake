# Reliable delivery of 10,000 payloads of 512 bytes over loopback through the impairment relay
# with 10% loss each way: our UDP transport with one payload per packet and with the payloads as
# the game's records sharing datagrams, and Debian's ENet (libenet-dev) beside it when the
# library is installed.
find_path(ENET_INCLUDE_DIR enet/enet.h)
find_library(ENET_LIBRARY enet)
kr_benchmark(bench_net SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp DEPS zr_net zr_whxmnet)
if(ENET_INCLUDE_DIR AND ENET_LIBRARY)
  target_compile_definitions(bench_net PRIVATE KR_HAVE_ENET=1)
  target_include_directories(bench_net SYSTEM PRIVATE ${ENET_INCLUDE_DIR})
  target_link_libraries(bench_net PRIVATE ${ENET_LIBRARY})
endif()
