// The usage screen: an empty line and a box of 17 rows of 76 columns, in code page 437, and
// what the box does not tell below it.
#pragma once

#include <string>

namespace tovix {

std::string usageScreen();
// --help: the usage screen, then every option of the command line with one line each.
std::string helpScreen();

}  // namespace tovix
