set(QUORB_TEST_SOURCES
  program_test.cpp
  readmo_test.cpp
  wrtkey_test.cpp
)
