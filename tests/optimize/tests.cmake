set(QUORB_TEST_SOURCES
  analyt_test.cpp
  dfpsav_test.cpp
  diis_test.cpp
  flepo_test.cpp
  gradient_test.cpp
  linmin_test.cpp
)
