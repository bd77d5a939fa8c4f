set(QUORB_TEST_SOURCES
  explore_test.cpp
  daf_test.cpp
  ffreq_test.cpp
  alphaf_test.cpp
  finite_field_test.cpp
)
