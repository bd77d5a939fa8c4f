// Entry points of this folder that are not built yet.
#include "common/pending.hpp"
