quillon_add_bench(receive_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/receive_bench.cpp
  LIBS quillon_provider)
