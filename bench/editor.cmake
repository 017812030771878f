quillon_add_bench(editor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp
  LIBS quillon_ui Qt6::Test)
