// The real .x files written by other programs, beside the project; they
// may be absent.
#pragma once

#include <string>

inline const std::string kTestData = std::string(VOREVER_TESTDATA) + "/x/";
