// The EC2 instance list: its row, the id check, the state text, the sort order and the
// gathering of DescribeInstances pages up to 1,000 rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/text/unicode_case.hpp"

namespace calderix::ec2 {

inline constexpr std::size_t kMaxListedInstances = 1000;

struct Ec2InstanceRow {
  std::string id;
  std::optional<std::string> name;
  std::string state;
  std::optional<std::string> instance_type;
  std::optional<std::string> availability_zone;
  std::optional<std::string> private_ip;
  std::optional<std::string> public_ip;
  std::optional<std::int64_t> launch_time;
  std::optional<std::string> platform;
  std::optional<std::string> vpc_id;
  std::optional<std::string> subnet_id;
};

Json to_json(const Ec2InstanceRow& row);

struct Ec2InstanceList {
  std::string region;
  std::vector<Ec2InstanceRow> instances;
  bool truncated = false;
};

Json to_json(const Ec2InstanceList& list);

// The trimmed id when it is "i-" and 8 or 17 lower-case hexadecimal digits; throws UserError
// "Choose a valid EC2 instance ID." otherwise.
std::string parse_instance_id(std::string_view text);

// The state name of an instance's `instanceState`: AWS's text (possibly empty), or "unknown"
// when the state or its name is absent.
std::string instance_state_name(const Json* state);

// The value of the first tag keyed exactly "Name", when that value is present and not empty.
std::optional<std::string> name_tag(const Json& instance);

// One row per instance of a DescribeInstances answer; none for an instance without id.
std::optional<Ec2InstanceRow> instance_row(const Json& instance);

// The list order: named rows first, by lower-cased name then id; unnamed rows by id.
bool compare_instance_rows(const Ec2InstanceRow& a, const Ec2InstanceRow& b);

// Gathers the rows of DescribeInstances pages: feed each answer to add_page while it asks
// for more, then take the list.
class InstanceGatherer {
 public:
  // Appends the page's rows. True when the page has a token and the list wants more rows.
  bool add_page(const Json& page);
  // The capped, sorted list.
  Ec2InstanceList finish(std::string region);

 private:
  std::vector<Ec2InstanceRow> rows_;
  std::optional<std::string> token_;
  bool truncated_ = false;
};

}  // namespace calderix::ec2
