quillon_add_bench(terminal_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_bench.cpp
  LIBS quillon_ui)
