#include "alb/load_balancers.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>

#include "alb/alb_texts.hpp"
#include "aws/client.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/ascii.hpp"
#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"

namespace calderix::alb {

namespace {

constexpr std::size_t kMaxLoadBalancers = 1000;

std::optional<std::string> text_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The elements of a member list as the XML reading gives them: an array, one object, or none.
std::vector<const Json*> members(const Json& object, const char* key) {
  std::vector<const Json*> out;
  auto it = object.find(key);
  if (it == object.end()) return out;
  if (it->is_array()) {
    for (const Json& m : *it) out.push_back(&m);
  } else if (it->is_object()) {
    auto inner = it->find("member");
    if (inner == it->end()) out.push_back(&*it);
    else if (inner->is_array()) for (const Json& m : *inner) out.push_back(&m);
    else out.push_back(&*inner);
  }
  return out;
}

Json settings_json(const AccessLogSettings& s) {
  Json j = Json::object();
  j["enabled"] = s.enabled;
  j["bucket"] = s.bucket ? Json(*s.bucket) : Json(nullptr);
  j["prefix"] = s.prefix ? Json(*s.prefix) : Json(nullptr);
  return j;
}

struct Entry {
  std::string arn, name;
  Json summary;
};

Json summary_of(const Json& lb) {
  Json j = Json::object();
  j["arn"] = text_at(lb, "LoadBalancerArn").value_or("");
  j["name"] = text_at(lb, "LoadBalancerName").value_or("");
  j["type"] = text_at(lb, "Type").value_or("");
  const auto scheme = text_at(lb, "Scheme");
  j["scheme"] = scheme ? Json(*scheme) : Json(nullptr);
  std::optional<std::string> state;
  if (auto s = lb.find("State"); s != lb.end() && s->is_object()) state = text_at(*s, "Code");
  j["state"] = state ? Json(*state) : Json(nullptr);
  const auto dns = text_at(lb, "DNSName");
  j["dnsName"] = dns ? Json(*dns) : Json(nullptr);
  const auto vpc = text_at(lb, "VpcId");
  j["vpcId"] = vpc ? Json(*vpc) : Json(nullptr);
  std::optional<std::int64_t> created;
  if (auto t = text_at(lb, "CreatedTime")) created = parse_iso8601_ms(*t);
  j["createdAt"] = created ? Json(*created) : Json(nullptr);
  j["accessLogs"] = settings_json({});
  j["accessLogsError"] = nullptr;
  return j;
}

// The attribute reads: each worker takes the next load balancer until none is left, so at most
// eight are in flight. The workers run on one strand (see list_load_balancers), so they never
// touch `next` or an entry at the same time.
struct AttributeReads {
  const aws::ServiceClient& client;
  std::vector<Entry>& entries;
  std::size_t next = 0;

  Task<void> worker() {
    while (next < entries.size()) {
      Entry& e = entries[next++];
      if (e.arn.empty()) continue;
      Json params = Json::object();
      params["LoadBalancerArn"] = e.arn;
      std::exception_ptr failure;
      try {
        Json answer = co_await client.call("DescribeLoadBalancerAttributes", std::move(params));
        e.summary["accessLogs"] = settings_json(access_logs_from_attributes(attribute_list(answer)));
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) e.summary["accessLogsError"] = alb_error_text(actions::kReadAttributes, failure);
    }
  }

  Task<void> run() {
    using namespace asio::experimental::awaitable_operators;
    co_await (worker() && worker() && worker() && worker() && worker() && worker() && worker() && worker());
  }
};

}  // namespace

Json attribute_list(const Json& answer) {
  Json attributes = Json::array();
  for (const Json* a : members(answer, "Attributes")) attributes.push_back(*a);
  return attributes;
}

AccessLogSettings access_logs_from_attributes(const Json& attributes) {
  std::optional<std::string> enabled, bucket, prefix;
  bool seen_enabled = false, seen_bucket = false, seen_prefix = false;
  if (attributes.is_array()) {
    for (const Json& a : attributes) {
      if (!a.is_object()) continue;
      const auto key = text_at(a, "Key");
      if (!key) continue;
      const auto value = text_at(a, "Value");
      if (*key == "access_logs.s3.enabled" && !std::exchange(seen_enabled, true)) enabled = value;
      else if (*key == "access_logs.s3.bucket" && !std::exchange(seen_bucket, true)) bucket = value;
      else if (*key == "access_logs.s3.prefix" && !std::exchange(seen_prefix, true)) prefix = value;
    }
  }
  AccessLogSettings s;
  s.enabled = enabled && trim_whitespace(*enabled) == "true";
  if (bucket && !trim_whitespace(*bucket).empty()) s.bucket = std::string(trim_whitespace(*bucket));
  if (prefix && !trim_whitespace(*prefix).empty()) {
    std::string_view p = trim_whitespace(*prefix);
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    s.prefix = std::string(p);
  }
  return s;
}

Task<Json> list_load_balancers(std::string profile, std::string region, aws::ConfigLoader base) {
  aws::LoadedConfig loaded = co_await aws::load_profile_sdk_config(std::string(trim_whitespace(profile)),
                                                                    std::string(trim_whitespace(region)), std::move(base));
  const std::string resolved = loaded.region;
  aws::ServiceClient client(std::move(loaded.config), aws::services::elbv2);

  std::vector<Entry> entries;
  bool marker_left = false;
  std::optional<std::string> marker;
  std::exception_ptr failure;
  try {
    for (;;) {
      Json params = Json::object();
      params["PageSize"] = 400;
      if (marker) params["Marker"] = *marker;
      Json page = co_await client.call("DescribeLoadBalancers", std::move(params));
      for (const Json* lb : members(page, "LoadBalancers")) {
        Json summary = summary_of(*lb);
        entries.push_back({summary["arn"].get<std::string>(), summary["name"].get<std::string>(), std::move(summary)});
      }
      marker = text_at(page, "NextMarker");
      if (marker && marker->empty()) marker.reset();
      if (!marker || entries.size() > kMaxLoadBalancers - 1) {
        marker_left = marker.has_value();
        break;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(alb_error_text(actions::kListLoadBalancers, failure));

  const bool truncated = marker_left || entries.size() > kMaxLoadBalancers;
  if (entries.size() > kMaxLoadBalancers) entries.resize(kMaxLoadBalancers);
  AttributeReads reads{client, entries};
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_await asio::co_spawn(strand, reads.run(), asio::use_awaitable);

  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const std::string la = ascii_lower(a.name), lb = ascii_lower(b.name);
    if (la != lb) return la < lb;
    return a.arn < b.arn;
  });
  Json list = Json::array();
  for (Entry& e : entries) list.push_back(std::move(e.summary));
  Json answer = Json::object();
  answer["region"] = resolved;
  answer["loadBalancers"] = std::move(list);
  answer["truncated"] = truncated;
  co_return answer;
}

}  // namespace calderix::alb
