set(QUORB_TEST_SOURCES
  eigen_test.cpp
  kernels_test.cpp
  dgefa_test.cpp
  cdiag_test.cpp
  hqrii_tiny_test.cpp
)
