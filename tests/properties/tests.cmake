set(QUORB_TEST_SOURCES
  daf_test.cpp
  ffreq_test.cpp
  alphaf_test.cpp
  hyperpolarisability_test.cpp
  finite_field_test.cpp
)
