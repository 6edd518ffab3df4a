/*
 * Checks arguments in list order and throws at the first that fails. Each one passes three tests:
 * control characters, the step's allow-list, then parent folders in the two file arguments. The
 * order matters, since the allow-list's sentence quotes the argument and so relies on control
 * characters being ruled out already.
 */
#include "secrets/terraform_args.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text/utf8.hpp"

namespace calderix::secrets {
namespace {

constexpr std::array<std::string_view, 5> kInitFlags = {"-reconfigure", "-upgrade", "-lockfile=readonly", "-get=true",
                                                        "-get=false"};
constexpr std::array<std::string_view, 1> kInitPrefixes = {"-backend-config="};
constexpr std::array<std::string_view, 5> kPlanFlags = {"-compact-warnings", "-refresh=true", "-refresh=false",
                                                        "-lock=true", "-lock=false"};
// A prefix ends in '=' and needs a value after it: "-target=" alone is refused, "-target=a"
// passes.
constexpr std::array<std::string_view, 6> kPlanPrefixes = {"-var-file=", "-var=",          "-target=",
                                                           "-replace=",  "-lock-timeout=", "-parallelism="};

// Walks whole characters rather than bytes, because the continuation bytes of ordinary letters
// fall in 0x80 to 0x9F too. U+0085, stored as C2 85, is refused by its decoded value.
bool has_control(std::string_view arg) {
  for (std::size_t i = 0; i < arg.size();) {
    char32_t c = 0;
    std::size_t n = utf8_sequence(arg, i, &c);
    if (n == 0) {  // not UTF-8: judge the byte alone
      auto b = static_cast<unsigned char>(arg[i]);
      if (b < 0x20 || b == 0x7F) return true;
      ++i;
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    i += n;
  }
  return false;
}

// Compares whole parts between slashes: "a/../b" has the parts "a", ".." and "b" and is caught,
// while "a..b" is a single part and passes. With a trailing slash, start equals the size and the
// last part is empty, which substr permits.
bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

template <std::size_t F, std::size_t P>
bool allowed(std::string_view arg, const std::array<std::string_view, F>& flags,
             const std::array<std::string_view, P>& prefixes) {
  for (auto flag : flags)
    if (arg == flag) return true;
  for (auto prefix : prefixes)
    if (arg.size() > prefix.size() && arg.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace

void validate_terraform_args(const std::vector<std::string>& args, TerraformArgsKind kind) {
  for (const auto& arg : args) {
    if (has_control(arg)) throw UserError("Terraform arguments may not contain control characters.");
    bool ok = kind == TerraformArgsKind::Init ? allowed(arg, kInitFlags, kInitPrefixes)
                                              : allowed(arg, kPlanFlags, kPlanPrefixes);
    if (!ok) throw UserError(fmt::format("Terraform argument \"{}\" is not allowed here.", truncate_chars(arg, 60)));
    // Only these two prefixes get the test, on the text after the '='; a "-var=" value may contain
    // "..".
    for (std::string_view prefix : {std::string_view("-var-file="), std::string_view("-backend-config=")}) {
      if (std::string_view(arg).substr(0, prefix.size()) == prefix &&
          has_parent_component(std::string_view(arg).substr(prefix.size())))
        throw UserError("Terraform file arguments may not contain '..'.");
    }
  }
}

}  // namespace calderix::secrets
