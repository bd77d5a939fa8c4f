set(QUORB_TEST_SOURCES
  grid_test.cpp
  pathk_test.cpp
  paths_test.cpp
  react1_test.cpp
)
