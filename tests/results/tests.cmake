set(QUORB_TEST_SOURCES
  archive_test.cpp
  dipole_test.cpp
  syman2_test.cpp
  symtab_test.cpp
  symtrz_test.cpp
  writmo_test.cpp
)
