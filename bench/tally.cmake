quillon_add_bench(tally_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tally_bench.cpp LIBS quillon_ui)
