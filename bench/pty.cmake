# Needs the serial rig of the tests; runs through tests/support/serial_rig_launch.sh.
if(TARGET quillon_test_support)
  quillon_add_bench(pty_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pty_bench.cpp
    LIBS quillon_ui quillon_test_support)
endif()
