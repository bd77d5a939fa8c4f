set(QUORB_TEST_SOURCES
  readmo_decks_test.cpp
  results_decks_test.cpp
  run_frame_test.cpp
  scf_deck_test.cpp
)
