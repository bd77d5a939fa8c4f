set(QUORB_TEST_SOURCES
  calpar_test.cpp
  moldat_test.cpp
)
