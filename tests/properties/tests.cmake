set(QUORB_TEST_SOURCES
  fsub_test.cpp
  kernels_test.cpp
  surface_test.cpp
  elesp_test.cpp
  espfit_test.cpp
  potcal_test.cpp
)
