// Hexadecimal digits: bytes written as hex and single digits read back.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// The digit for a value 0-15: "0"-"9", then "a"-"f" (or "A"-"F" when upper).
char hex_digit(unsigned value, bool upper = false);
// The value of a hexadecimal digit of either case, or -1.
int hex_value(char c);
// Each byte as two lower-case digits.
std::string hex_lower(std::string_view bytes);

}  // namespace calderix
