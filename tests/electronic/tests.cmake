set(QUORB_TEST_SOURCES
  calpar_test.cpp
  datin_test.cpp
  moldat_test.cpp
  hcore_test.cpp
  overlap_test.cpp
  rotate_test.cpp
)
