// The 41 characters of S1000 and S3000 names and labels, one code each: '0'-'9' are 0-9,
// space 10, 'A'-'Z' 11-36, then '#', '+', '-', '.'. S900 names are plain ASCII.
#pragma once

namespace tovix {

int akaiToAscii(int code);
// Lower case folds to upper case; every character outside the set becomes the space (10).
int asciiToAkai(int code);

}  // namespace tovix
