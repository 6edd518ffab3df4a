#include "sqs/queue_url.hpp"

#include <fmt/format.h>

#include "aws/names.hpp"

namespace calderix::sqs {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_' || c == '.';
}

std::string endpoint_host(std::string_view region) {
  const std::string_view domain = region.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
  return fmt::format("sqs.{}.{}", region, domain);
}

}  // namespace

std::optional<QueueRef> parse_queue_url(std::string_view url, std::string_view region) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = url.substr(kScheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (!aws::is_valid_region_name(region)) return std::nullopt;
  if (rest.substr(0, slash) != endpoint_host(region)) return std::nullopt;
  const std::string_view path = rest.substr(slash + 1);
  if (path.find_first_of("?#%") != std::string_view::npos) return std::nullopt;
  const auto split = path.find('/');
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view account = path.substr(0, split);
  const std::string_view name = path.substr(split + 1);
  if (account.size() != 12) return std::nullopt;
  for (char c : account) {
    if (!is_digit(c)) return std::nullopt;
  }
  if (name.empty() || name.size() > 80) return std::nullopt;
  for (char c : name) {
    if (!is_name_char(c)) return std::nullopt;
  }
  return QueueRef{std::string(account), std::string(name)};
}

std::optional<std::string> check_queue_url_region(std::string_view url, std::string_view region) {
  auto queue = parse_queue_url(url, region);
  if (!queue) return std::nullopt;
  return std::move(queue->name);
}

std::string_view partition_of(std::string_view region) {
  if (region.starts_with("cn-")) return "aws-cn";
  if (region.starts_with("us-gov-")) return "aws-us-gov";
  return "aws";
}

std::string expected_queue_arn(std::string_view region, const QueueRef& queue) {
  return fmt::format("arn:{}:sqs:{}:{}:{}", partition_of(region), region, queue.account, queue.name);
}

}  // namespace calderix::sqs
