#pragma once

#include <cstdint>
#include <string>

namespace varnello {

// The 1-based column number of column letters ("C" 3, "AB" 28): upper-cased (a to z only),
// spaces removed, then two characters count as 26 x first + second and any other length by
// its first character alone (letters are A = 1; other bytes by the same code arithmetic).
// An empty or all-space text gives 0.
int32_t columnLetterToNumber(std::string letters);

// The column letters of a 1-based column number (1 "A", 27 "AA"); empty below 1.
std::string columnNumberToLetters(int32_t column);

}  // namespace varnello
