file(GLOB view_bench_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/view_bench*.cpp)
quillon_add_bench(view_bench SOURCES ${view_bench_srcs} LIBS quillon_ui Qt6::Test)
quillon_add_bench(trickle_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/trickle_bench.cpp LIBS quillon_ui)
