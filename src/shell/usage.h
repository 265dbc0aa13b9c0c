// The usage screen: an empty line and a box of 17 rows of 76 columns, in code page 437.
#pragma once

#include <string>

namespace tovix {

std::string usageScreen();

}  // namespace tovix
