set(QUORB_TEST_SOURCES
  dfpsav_test.cpp
  diis_test.cpp
  ef_test.cpp
  flepo_test.cpp
  gradient_test.cpp
  linmin_test.cpp
)
