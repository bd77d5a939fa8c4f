set(QUORB_TEST_SOURCES
  gstore_test.cpp
  moint_test.cpp
  sums_test.cpp
  fcnpp_test.cpp
  greenf_test.cpp
  valence_test.cpp
)
