set(QUORB_TEST_SOURCES
  run_frame_test.cpp
)
