#include "core/json/json_check.hpp"

#include <string>
#include <vector>

#include "core/json/json_scan.hpp"

namespace calderix::json {

namespace {
struct Invalid {};
}  // namespace

bool is_json_text(std::string_view text) {
  scan::Scanner s(text);
  auto fail = [](const char*, std::size_t) { throw Invalid{}; };
  std::vector<char> open;  // '[' or '{' of each container still open
  std::string scratch;
  try {
    s.skip_ws();
    while (true) {
      // A value is expected here.
      if (s.at_end()) return false;
      const char c = s.peek();
      bool opened = false;
      if (c == '{' || c == '[') {
        s.advance();
        s.skip_ws();
        const char close = c == '{' ? '}' : ']';
        if (!s.at_end() && s.peek() == close) {
          s.advance();
        } else {
          open.push_back(c);
          opened = true;
          if (c == '{') {
            if (s.at_end() || s.peek() != '"') return false;
            scratch.clear();
            s.string(scratch, fail);
            s.skip_ws();
            if (s.at_end() || s.peek() != ':') return false;
            s.advance();
            s.skip_ws();
          }
        }
      } else if (c == '"') {
        scratch.clear();
            s.string(scratch, fail);
      } else if (c == 't') {
        s.literal("true", fail);
      } else if (c == 'f') {
        s.literal("false", fail);
      } else if (c == 'n') {
        s.literal("null", fail);
      } else {
        s.number(fail);
      }
      if (opened) continue;
      // After a value: close containers or move to the next member or element.
      while (true) {
        s.skip_ws();
        if (open.empty()) return s.at_end();
        if (s.at_end()) return false;
        const char k = s.peek();
        const char close = open.back() == '{' ? '}' : ']';
        if (k == close) {
          s.advance();
          open.pop_back();
          continue;
        }
        if (k != ',') return false;
        s.advance();
        s.skip_ws();
        if (open.back() == '{') {
          if (s.at_end() || s.peek() != '"') return false;
          scratch.clear();
            s.string(scratch, fail);
          s.skip_ws();
          if (s.at_end() || s.peek() != ':') return false;
          s.advance();
          s.skip_ws();
        }
        break;
      }
    }
  } catch (const Invalid&) {
    return false;
  }
}

}  // namespace calderix::json
