/*
 * Decides from a command's words alone whether it may be sent. The name picks the test: a list of
 * permitted sub-commands, the XREAD search, or a table of names that pass with whatever follows
 * them. A name found nowhere is refused, so GET is turned down while GETRANGE passes.
 */
#include "valkey/read_guard.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace calderix::valkey {

namespace {

constexpr std::string_view kAnyArguments[] = {
    "AUTH",     "PING",      "INFO",       "TYPE",        "TTL",        "PTTL",        "EXISTS",
    "DBSIZE",   "SCAN",      "HSCAN",      "SSCAN",       "ZSCAN",      "LLEN",        "HLEN",
    "XLEN",     "SCARD",     "ZCARD",      "STRLEN",      "HSTRLEN",    "GETRANGE",    "LRANGE",
    "ZRANGE",   "XRANGE",    "XREVRANGE",  "JSON.GET",    "JSON.TYPE",  "SUBSCRIBE",   "PSUBSCRIBE",
    "SSUBSCRIBE", "UNSUBSCRIBE", "PUNSUBSCRIBE", "SUNSUBSCRIBE"};

struct SubCommands {
  std::string_view name;
  std::array<std::string_view, 3> allowed;
};
constexpr std::array<SubCommands, 6> kWithSubCommands = {{
    {"XINFO", {"STREAM", "GROUPS", "CONSUMERS"}},
    {"MEMORY", {"USAGE"}},
    {"OBJECT", {"ENCODING"}},
    {"CLIENT", {"SETNAME"}},
    {"ACL", {"WHOAMI"}},
    {"PUBSUB", {"CHANNELS", "SHARDCHANNELS"}},
}};

// A missing argument gives an empty string, which the callers treat as a refusal.
std::string upper_name(const std::vector<std::string>& arguments, std::size_t i) {
  if (i >= arguments.size()) return {};
  return ascii_upper(repair_utf8(arguments[i]));
}

// XREAD reads a consumer group (and so changes it) when GROUP comes before STREAMS.
bool xread_without_group(const std::vector<std::string>& arguments) {
  // The search ends at STREAMS because stream names follow it: XREAD STREAMS group 0 reads a
  // stream called group and passes.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const auto word = ascii_upper(arguments[i]);
    if (word == "STREAMS") return true;
    if (word == "GROUP") return false;
  }
  return true;
}

}  // namespace

bool is_read_command(const std::vector<std::string>& arguments) {
  const auto name = upper_name(arguments, 0);
  if (name.empty()) return false;
  for (const auto& entry : kWithSubCommands) {
    if (entry.name != name) continue;
    const auto sub = upper_name(arguments, 1);
    // Unused places in allowed are empty strings, so without the test for an empty sub a bare
    // MEMORY would match one of them and pass.
    return !sub.empty() && std::find(entry.allowed.begin(), entry.allowed.end(), sub) != entry.allowed.end();
  }
  if (name == "XREAD") return xread_without_group(arguments);
  return std::ranges::find(kAnyArguments, name) != std::end(kAnyArguments);
}

}  // namespace calderix::valkey
