// printf-style formatting into a string: the messages of the tool are printf formats with
// their exact widths and precisions.
#pragma once

#include <string>

namespace tovix {

[[gnu::format(printf, 1, 2)]] std::string format(const char* fmt, ...);

}  // namespace tovix
