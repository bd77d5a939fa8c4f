set(QUORB_TEST_SOURCES
  gradient_test.cpp
  zz_probe_m.cpp
)
