#include "core/json/json_check.hpp"

#include <string>
#include <vector>

#include "core/json/json_scan.hpp"

namespace calderix::json {

namespace {
struct Invalid {};
}  // namespace

bool is_json_text(std::string_view text, std::size_t max_depth) {
  scan::Scanner s(text);
  auto fail = [](const char*, std::size_t) { throw Invalid{}; };
  std::vector<char> open;  // '[' or '{' of each container still open
  std::string scratch;
  auto read_string = [&] {
    scratch.clear();
    s.string(scratch, fail);
  };
  // A member's quoted name and its colon, up to the value.
  auto member_name = [&] {
    if (s.at_end() || s.peek() != '"') return false;
    read_string();
    s.skip_ws();
    if (s.at_end() || s.peek() != ':') return false;
    s.advance();
    s.skip_ws();
    return true;
  };
  try {
    s.skip_ws();
    while (true) {
      // A value is expected here.
      if (s.at_end()) return false;
      const char c = s.peek();
      if (c == '{' || c == '[') {
        if (open.size() >= max_depth) return false;
        s.advance();
        s.skip_ws();
        if (s.at_end() || s.peek() != (c == '{' ? '}' : ']')) {
          open.push_back(c);
          if (c == '{' && !member_name()) return false;
          continue;
        }
        s.advance();
      } else if (c == '"') {
        read_string();
      } else if (c == 't') {
        s.literal("true", fail);
      } else if (c == 'f') {
        s.literal("false", fail);
      } else if (c == 'n') {
        s.literal("null", fail);
      } else {
        s.number(fail);
      }
      // After a value: close containers, or move on to the next member or element.
      while (true) {
        s.skip_ws();
        if (open.empty()) return s.at_end();
        if (s.at_end()) return false;
        if (s.peek() == (open.back() == '{' ? '}' : ']')) {
          s.advance();
          open.pop_back();
          continue;
        }
        if (s.peek() != ',') return false;
        s.advance();
        s.skip_ws();
        if (open.back() == '{' && !member_name()) return false;
        break;
      }
    }
  } catch (const Invalid&) {
    return false;
  }
}

}  // namespace calderix::json
