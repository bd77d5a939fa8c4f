set(QUORB_TEST_SOURCES
  gradient_decks_test.cpp
  readmo_decks_test.cpp
  results_decks_test.cpp
  run_frame_test.cpp
  scf_deck_test.cpp
  ci_deck_test.cpp
)
