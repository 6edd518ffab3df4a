// ASCII-only case folding and trimming, for protocol texts (header names, schemes, INI files)
// whose rules are ASCII by definition. Names typed by the user trim with white_space.hpp.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

char ascii_lower(char c);
// The text with A-Z turned into a-z; every other byte unchanged.
std::string ascii_lower(std::string_view s);
// The text with a-z turned into A-Z; every other byte unchanged.
std::string ascii_upper(std::string_view s);
// Equal but for the case of A-Z.
bool ascii_iequals(std::string_view a, std::string_view b);

// The text without ASCII blanks (space, tab, line feed, carriage return, form feed, vertical
// tab) at either end.
std::string_view trim_ascii(std::string_view s);

}  // namespace calderix
