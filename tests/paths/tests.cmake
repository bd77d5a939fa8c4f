set(QUORB_TEST_SOURCES
  force_test.cpp
)
