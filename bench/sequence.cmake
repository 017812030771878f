quillon_add_bench(sequence_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sequence_bench.cpp
  LIBS quillon_view_logic quillon_provider)
