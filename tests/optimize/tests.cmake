set(QUORB_TEST_SOURCES
  gradient_test.cpp
)
