set(QUORB_TEST_SOURCES
  coretable_test.cpp
  format_test.cpp
  io_test.cpp
)
