set(QUORB_TEST_SOURCES
  grid_test.cpp
)
