set(QUORB_TEST_SOURCES
  format_test.cpp
  io_test.cpp
)
