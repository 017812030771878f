quillon_add_bench(device_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_bench.cpp LIBS quillon_provider)
