set(QUORB_TEST_SOURCES
  symtab_test.cpp
  symtrz_test.cpp
)
