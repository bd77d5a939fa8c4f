set(QUORB_TEST_SOURCES
  eigen_test.cpp
)
