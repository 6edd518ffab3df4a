/*
 * Takes a queue URL apart into account and name, accepting it only when it belongs to the given
 * region's SQS host or to an overridden endpoint. Two matchers, one per kind of host, return the
 * rest of the URL as a view into the caller's text, and parse_queue_url applies the same account
 * and name rules to either. The ARN helpers go the other way, building an ARN from a region and a
 * parsed queue.
 */
#include "sqs/queue_url.hpp"

#include <fmt/format.h>

#include "aws/names.hpp"

namespace calderix::sqs {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_' || c == '.';
}

// China regions have their own domain: "cn-north-1" gives "sqs.cn-north-1.amazonaws.com.cn".
std::string endpoint_host(std::string_view region) {
  const std::string_view domain = region.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
  return fmt::format("sqs.{}.{}", region, domain);
}

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// The "/<account>/<name>" part of a URL on the override's host, else none.
std::optional<std::string_view> override_path(std::string_view url, const aws::Endpoint& endpoint) {
  const std::string scheme = endpoint.scheme + "://";
  if (!url.starts_with(scheme)) return std::nullopt;
  const std::string_view rest = url.substr(scheme.size());
  // Without a slash this takes all of the rest, leaving an empty path that parse_queue_url
  // refuses.
  const std::string_view authority = rest.substr(0, rest.find('/'));
  std::string_view host = authority;
  int port = default_port(endpoint.scheme);
  const auto colon = authority.rfind(':');
  // A colon with a "]" after it lies inside an IPv6 address and starts no port. "[::1]" is kept
  // whole, while "[::1]:4566" splits into "[::1]" and 4566.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep the sum below within an int.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    port = 0;
    for (char c : digits) {
      if (!is_digit(c)) return std::nullopt;
      port = port * 10 + (c - '0');
    }
  }
  if (host != endpoint.host) return std::nullopt;
  if (port != (endpoint.port > 0 ? endpoint.port : default_port(endpoint.scheme))) return std::nullopt;
  std::string_view path = rest.substr(authority.size());
  if (!path.starts_with(endpoint.base_path)) return std::nullopt;
  // What is left has to start with a slash, which the caller checks. With base path "/sqs",
  // "/sqs/123456789012/jobs" leaves "/123456789012/jobs", but "/sqsx/123456789012/jobs" leaves
  // "x/123456789012/jobs" and is refused.
  path.remove_prefix(endpoint.base_path.size());
  return path;
}

// The "/<account>/<name>" part of an SQS URL of the region, else none.
std::optional<std::string_view> aws_path(std::string_view url, std::string_view region) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = url.substr(kScheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // The region becomes part of the expected host name, so it has to be a well-formed region before
  // the comparison below means anything.
  if (!aws::is_valid_region_name(region)) return std::nullopt;
  // An exact match of the whole authority: a port, even ":443", or a user name in front makes it
  // fail.
  if (rest.substr(0, slash) != endpoint_host(region)) return std::nullopt;
  return rest.substr(slash);
}

}  // namespace

std::optional<QueueRef> parse_queue_url(std::string_view url, std::string_view region, const aws::Endpoint* endpoint) {
  std::optional<std::string_view> full = aws_path(url, region);
  // The override is consulted only after the region's own host did not match, so regional URLs are
  // still accepted while an override is set.
  if (!full && endpoint && endpoint->overridden) full = override_path(url, *endpoint);
  if (!full || !full->starts_with('/')) return std::nullopt;
  const std::string_view path = full->substr(1);
  if (path.find_first_of("?#%") != std::string_view::npos) return std::nullopt;
  const auto split = path.find('/');
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view account = path.substr(0, split);
  // All that follows the first slash counts as the name; since a slash is not a name character,
  // "123456789012/jobs/x" is refused below.
  const std::string_view name = path.substr(split + 1);
  if (account.size() != 12) return std::nullopt;
  for (char c : account) {
    if (!is_digit(c)) return std::nullopt;
  }
  if (name.empty() || name.size() > 80) return std::nullopt;
  for (char c : name) {
    if (!is_name_char(c)) return std::nullopt;
  }
  // Copies the two views, so the result does not depend on the caller's url staying alive.
  return QueueRef{std::string(account), std::string(name)};
}

// Answers the queue's name when the URL fits the region or the override, and none otherwise.
std::optional<std::string> check_queue_url_region(std::string_view url, std::string_view region,
                                                  const aws::Endpoint* endpoint) {
  auto queue = parse_queue_url(url, region, endpoint);
  if (!queue) return std::nullopt;
  return std::move(queue->name);
}

// Goes by prefix alone and does not validate the region; whatever matches neither prefix falls
// into "aws".
std::string_view partition_of(std::string_view region) {
  if (region.starts_with("cn-")) return "aws-cn";
  if (region.starts_with("us-gov-")) return "aws-us-gov";
  return "aws";
}

// Queue "jobs" of account 123456789012 in eu-west-1 gives
// "arn:aws:sqs:eu-west-1:123456789012:jobs".
std::string expected_queue_arn(std::string_view region, const QueueRef& queue) {
  return fmt::format("arn:{}:sqs:{}:{}:{}", partition_of(region), region, queue.account, queue.name);
}

}  // namespace calderix::sqs
