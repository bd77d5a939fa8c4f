set(QUORB_TEST_SOURCES
  force_test.cpp
  frame_test.cpp
  restart_test.cpp
  symmetry_test.cpp
  thermo_test.cpp
)
