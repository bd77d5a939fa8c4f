set(QUORB_TEST_SOURCES
  geometry_test.cpp
  getgeg_test.cpp
  getgeo_test.cpp
  makpol_test.cpp
  writers_test.cpp
)
