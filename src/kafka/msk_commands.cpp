/*
 * Answers the MSK pages by calling the MSK API and reshaping its JSON. Each command loads a
 * client, checks the ARN it was given against the client's resolved region, sends its requests
 * through get, follows nextToken where a list has pages, and builds a document with fixed keys.
 * The *_at readers turn missing or wrongly typed fields into null, false or an empty array, so one
 * odd field does not fail a whole answer. AWS errors become UserError sentences in get;
 * describe_msk_cluster puts some of them into its answer instead of failing.
 */
#include "kafka/msk_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "aws/call.hpp"
#include "aws/error_text.hpp"
#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/base64.hpp"
#include "core/text/percent.hpp"
#include "core/text/time_text.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "kafka/kafka_texts.hpp"

namespace calderix::kafka {

namespace {

constexpr char kNotACluster[] = "That is not an MSK cluster in this region. Refresh the cluster list and try again.";
constexpr char kNotAConfiguration[] = "That is not an MSK configuration in this region.";
// Has to begin with "kafka-cluster:", because is_topic_call picks the error table by that prefix.
constexpr char kTopicPermission[] =
    "kafka-cluster:Connect, kafka-cluster:DescribeTopic and kafka-cluster:DescribeTopicDynamicConfiguration";

// MSK's codes first; a service's message is never searched for sign-in words (the shared texts
// decide by code, so a role named "sso-..." is not read as signed out).
const aws::CodeText kCodes[] = {
    aws::exact("NotFoundException",
               "MSK could not find what was asked for while trying to {action}. Refresh and try again."),
    aws::exact("ForbiddenException", "This AWS profile lacks permission to {action}. Grant {iam}."),
    aws::exact("UnauthorizedException", "This AWS profile lacks permission to {action}. Grant {iam}."),
    aws::exact("TooManyRequestsException", "AWS is throttling requests to {action}. Wait a moment and try again."),
};
// Differs from the table above in BadRequestException, which for a topic call is explained by the
// cluster's type or Kafka version.
const aws::CodeText kTopicCodes[] = {
    aws::exact("NotFoundException",
               "MSK could not find what was asked for while trying to {action}. Refresh and try again."),
    aws::exact("ForbiddenException", "This AWS profile lacks permission to {action}. Grant {iam}."),
    aws::exact("UnauthorizedException", "This AWS profile lacks permission to {action}. Grant {iam}."),
    aws::exact("BadRequestException",
               "MSK rejected the topic request. Topic details need a provisioned cluster running Kafka 3.6 or later."),
    aws::exact("TooManyRequestsException", "AWS is throttling requests to {action}. Wait a moment and try again."),
};

// An action pairs the words for {action} with the permission for {iam}: a refused call here reads
// "This AWS profile lacks permission to list MSK clusters. Grant kafka:ListClustersV2."
const aws::Action kListClusters{"list MSK clusters", "kafka:ListClustersV2"};
const aws::Action kDescribeCluster{"describe the MSK cluster", "kafka:DescribeClusterV2"};
const aws::Action kListNodes{"list the cluster's brokers", "kafka:ListNodes"};
const aws::Action kBootstrap{"read the bootstrap brokers", "kafka:GetBootstrapBrokers"};
const aws::Action kListTopics{"list the cluster's topics", "kafka-cluster:Connect and kafka-cluster:DescribeTopic"};
const aws::Action kDescribeTopic{"describe the topic", kTopicPermission};
const aws::Action kTopicPartitions{"read the topic's partitions", kTopicPermission};
const aws::Action kRevision{"read the cluster configuration", "kafka:DescribeConfigurationRevision"};
const aws::Action kRevisions{"list configuration revisions", "kafka:ListConfigurationRevisions"};
const aws::Action kOperations{"list cluster operations", "kafka:ListClusterOperationsV2"};

// The region is the one the loader resolved, and ARNs are checked against it and not against the
// command's argument.
struct Msk {
  aws::ServiceClient client;
  std::string region;
};

Task<Msk> msk(std::string profile, std::string region) {
  auto load = aws::msk_client(std::move(profile), std::move(region));
  auto [client, resolved] = co_await std::move(load);
  co_return Msk{std::move(client), std::move(resolved)};
}

// True when the permission text starts with the prefix: "kafka-cluster:Connect and ..." is a topic
// call, "kafka:ListNodes" is not. Rewording an action's permission can therefore change which
// error table it uses.
bool is_topic_call(const aws::Action& action) { return action.iam.rfind("kafka-cluster:", 0) == 0; }

// The table chosen for the action is asked first; a code it does not hold falls through to the
// shared AWS texts.
std::string error_sentence(const aws::Action& action, const aws::AwsError& e) {
  aws::CodeTable codes = is_topic_call(action) ? aws::CodeTable(kTopicCodes) : aws::CodeTable(kCodes);
  if (auto text = aws::code_text(codes, e.code(), action)) return *text;
  return aws::aws_error_text(action.words, action.iam, e);
}

// One GET of the MSK API: the answer's document, or the sentence of its failure.
Task<Json> get(const Msk& m, std::string path, aws::QueryParams query, const aws::Action& action) {
  aws::RestRequest request;
  request.path = std::move(path);
  request.query = std::move(query);
  std::optional<std::string> failure;
  Json answer;
  // Only AwsError is turned into a sentence for the user; other exceptions leave this function
  // unchanged. The sentence is kept and thrown after the handler.
  try {
    auto send = m.client.send(std::move(request));
    auto response = co_await std::move(send);
    answer = response.json();
  } catch (const aws::AwsError& e) {
    failure = error_sentence(action, e);
  }
  if (failure) throw UserError(*failure);
  co_return answer;
}

// An ARN contains slashes, which would split the URL path into more segments, so it is encoded
// before it goes into a path.
std::string label(std::string_view value) { return percent_encode(value); }

// Walks down the keys and gives nullptr as soon as a step is missing, null or not inside an
// object, so callers treat an explicit null like an absent field. The pointer leads into the given
// document, which has to outlive it.
const Json* at(const Json& j, std::initializer_list<const char*> path) {
  const Json* node = &j;
  for (const char* key : path) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end() || it->is_null()) return nullptr;
    node = &*it;
  }
  return node;
}

// Gives the string or a JSON null, which also covers a value of another type. Callers use
// is_string() on the result to test for presence.
Json text_at(const Json& j, std::initializer_list<const char*> path) {
  const Json* v = at(j, path);
  return v && v->is_string() ? *v : Json();
}

// Only numbers stored as integers pass: 3 is kept, while 3.0 becomes null.
Json int_at(const Json& j, std::initializer_list<const char*> path) {
  const Json* v = at(j, path);
  return v && v->is_number_integer() ? *v : Json();
}

// Missing, null and non-boolean values all read as false, so the caller cannot tell "off" from
// "not reported".
bool flag_at(const Json& j, std::initializer_list<const char*> path) {
  const Json* v = at(j, path);
  return v && v->is_boolean() && v->get<bool>();
}

// The result is an array even when the field is missing, and elements that are not strings are
// left out.
Json strings_at(const Json& j, std::initializer_list<const char*> path) {
  Json out = Json::array();
  if (const Json* v = at(j, path); v && v->is_array())
    for (const auto& s : *v)
      if (s.is_string()) out.push_back(s);
  return out;
}

Json ints_at(const Json& j, std::initializer_list<const char*> path) {
  Json out = Json::array();
  if (const Json* v = at(j, path); v && v->is_array())
    for (const auto& n : *v)
      if (n.is_number_integer()) out.push_back(n);
  return out;
}

// Accepts both forms of a time, ISO 8601 text and a number of seconds since the epoch, and gives
// milliseconds: 1.5 becomes 1500. Text that does not parse becomes null.
Json time_at(const Json& j, std::initializer_list<const char*> path) {
  const Json* v = at(j, path);
  if (!v) return Json();
  if (v->is_string()) {
    auto ms = parse_iso8601_ms(v->get<std::string>());
    return ms ? Json(*ms) : Json();
  }
  if (v->is_number()) {
    double seconds = v->get<double>();
    double ms = std::floor(seconds * 1000.0);
    // Converting a double outside the int64 range is undefined, so infinite, NaN and too large
    // values become null before the cast.
    if (!std::isfinite(ms) || ms < -9.2e18 || ms > 9.2e18) return Json();
    return Json(static_cast<std::int64_t>(ms));
  }
  return Json();
}

// A cluster without a name or ARN has no summary: the list leaves it out and the description
// fails. The check also lets the lines below index both keys directly and gives sort_by_name its
// string. The presence of a serverless object alone decides the kind; a missing state reads
// "UNKNOWN".
std::optional<Json> cluster_summary(const Json& c) {
  if (!text_at(c, {"clusterName"}).is_string() || !text_at(c, {"clusterArn"}).is_string()) return std::nullopt;
  Json state = text_at(c, {"state"});
  return Json{{"name", c["clusterName"]},
              {"arn", c["clusterArn"]},
              {"kind", at(c, {"serverless"}) ? "serverless" : "provisioned"},
              {"state", state.is_string() ? state : Json("UNKNOWN")},
              {"kafkaVersion", text_at(c, {"provisioned", "currentBrokerSoftwareInfo", "kafkaVersion"})},
              {"brokerCount", int_at(c, {"provisioned", "numberOfBrokerNodes"})},
              {"instanceType", text_at(c, {"provisioned", "brokerNodeGroupInfo", "instanceType"})},
              {"createdMs", time_at(c, {"creationTime"})}};
}

// Needs a string "name" in every item, as get_ref throws on another type. The order is by bytes,
// so "Zeta" comes before "alpha", and equal names keep the order they arrived in.
void sort_by_name(std::vector<Json>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
}

Json provisioned_info(const Json& p) {
  // Read ahead of the document because it also decides whether the certificate authorities are
  // listed; with TLS off that list is empty.
  const bool tls = flag_at(p, {"clientAuthentication", "tls", "enabled"});
  // Stays null unless provisioned throughput is enabled, so a figure reported with a switched-off
  // setting is not shown as in force.
  Json throughput;
  if (flag_at(p, {"brokerNodeGroupInfo", "storageInfo", "ebsStorageInfo", "provisionedThroughput", "enabled"}))
    throughput = int_at(p, {"brokerNodeGroupInfo", "storageInfo", "ebsStorageInfo", "provisionedThroughput",
                            "volumeThroughput"});
  // Gives a log destination's field only while that destination is enabled. For example, a bucket
  // name that is still configured with S3 logging off comes out as null.
  auto log_if = [&](const char* destination, const char* field) {
    return flag_at(p, {"loggingInfo", "brokerLogs", destination, "enabled"})
               ? text_at(p, {"loggingInfo", "brokerLogs", destination, field})
               : Json();
  };
  // Keeps three states, true, false and null for not reported; flag_at would turn the last into
  // false.
  Json in_cluster;
  if (const Json* v = at(p, {"encryptionInfo", "encryptionInTransit", "inCluster"}); v && v->is_boolean()) in_cluster = *v;
  return Json{
      {"instanceType", text_at(p, {"brokerNodeGroupInfo", "instanceType"})},
      {"brokerCount", int_at(p, {"numberOfBrokerNodes"})},
      {"subnets", strings_at(p, {"brokerNodeGroupInfo", "clientSubnets"})},
      {"securityGroups", strings_at(p, {"brokerNodeGroupInfo", "securityGroups"})},
      {"zoneIds", strings_at(p, {"brokerNodeGroupInfo", "zoneIds"})},
      {"volumeGib", int_at(p, {"brokerNodeGroupInfo", "storageInfo", "ebsStorageInfo", "volumeSize"})},
      {"provisionedThroughputMibps", throughput},
      {"storageMode", text_at(p, {"storageMode"})},
      {"publicAccess", text_at(p, {"brokerNodeGroupInfo", "connectivityInfo", "publicAccess", "type"})},
      {"configurationArn", text_at(p, {"currentBrokerSoftwareInfo", "configurationArn"})},
      {"configurationRevision", int_at(p, {"currentBrokerSoftwareInfo", "configurationRevision"})},
      {"auth", Json{{"iam", flag_at(p, {"clientAuthentication", "sasl", "iam", "enabled"})},
                    {"scram", flag_at(p, {"clientAuthentication", "sasl", "scram", "enabled"})},
                    {"tls", tls},
                    {"tlsCertificateAuthorities",
                     tls ? strings_at(p, {"clientAuthentication", "tls", "certificateAuthorityArnList"}) : Json::array()},
                    {"unauthenticated", flag_at(p, {"clientAuthentication", "unauthenticated", "enabled"})}}},
      {"encryptionInTransit", text_at(p, {"encryptionInfo", "encryptionInTransit", "clientBroker"})},
      {"encryptionInCluster", in_cluster},
      {"encryptionAtRestKmsKey", text_at(p, {"encryptionInfo", "encryptionAtRest", "dataVolumeKMSKeyId"})},
      {"enhancedMonitoring", text_at(p, {"enhancedMonitoring"})},
      {"jmxExporter", flag_at(p, {"openMonitoring", "prometheus", "jmxExporter", "enabledInBroker"})},
      {"nodeExporter", flag_at(p, {"openMonitoring", "prometheus", "nodeExporter", "enabledInBroker"})},
      {"logs", Json{{"cloudWatchLogGroup", log_if("cloudWatchLogs", "logGroup")},
                    {"firehoseStream", log_if("firehose", "deliveryStream")},
                    {"s3Bucket", log_if("s3", "bucket")},
                    {"s3Prefix", log_if("s3", "prefix")}}},
      {"zookeeperConnect", text_at(p, {"zookeeperConnectString"})},
      {"zookeeperConnectTls", text_at(p, {"zookeeperConnectStringTls"})},
      {"customerActionStatus", text_at(p, {"customerActionStatus"})},
  };
}

// A serverless cluster can have several VPC configurations. Their subnets and security groups are
// joined into two flat lists: configurations with 2 and 3 subnets give 5 entries, and duplicates
// are kept.
Json serverless_info(const Json& s) {
  Json subnets = Json::array(), groups = Json::array();
  if (const Json* vpcs = at(s, {"vpcConfigs"}); vpcs && vpcs->is_array()) {
    for (const auto& vpc : *vpcs) {
      for (auto& id : strings_at(vpc, {"subnetIds"})) subnets.push_back(id);
      for (auto& id : strings_at(vpc, {"securityGroupIds"})) groups.push_back(id);
    }
  }
  return Json{{"subnets", subnets},
              {"securityGroups", groups},
              {"iam", flag_at(s, {"clientAuthentication", "sasl", "iam", "enabled"})}};
}

// Turns a numeric id into an int64 by dropping the fraction, so 2.0 gives 2 and 2.7 gives 2. A
// value that is not a number, or is NaN, gives 0.
std::int64_t node_id(const Json& v) {
  if (!v.is_number()) return 0;
  double d = std::trunc(v.get<double>());
  if (std::isnan(d)) return 0;
  // The constant is 2 to the power of 63, one more than the largest int64, hence >= and not >.
  // Clamping here keeps the cast below within its defined range.
  if (d >= 9.2233720368547758e18) return INT64_MAX;
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// A missing id becomes null, while an id of the wrong type becomes 0 through node_id. int_at would
// not do here, because it refuses a number such as 2.0.
Json id_at(const Json& j, std::initializer_list<const char*> path) {
  const Json* v = at(j, path);
  return v ? Json(node_id(*v)) : Json();
}

// Sorts each node into brokers or controllers by the first info object it carries; a node with
// none of the three is left out. Both outputs must already be arrays, as entries are appended to
// them.
void split_cluster_nodes(const std::vector<Json>& nodes, Json& brokers, Json& controllers) {
  std::vector<Json> list;
  for (const auto& n : nodes) {
    if (at(n, {"brokerNodeInfo"})) {
      list.push_back(Json{{"id", id_at(n, {"brokerNodeInfo", "brokerId"})},
                          {"subnet", text_at(n, {"brokerNodeInfo", "clientSubnet"})},
                          {"ipAddress", text_at(n, {"brokerNodeInfo", "clientVpcIpAddress"})},
                          {"eniId", text_at(n, {"brokerNodeInfo", "attachedENIId"})},
                          {"endpoints", strings_at(n, {"brokerNodeInfo", "endpoints"})},
                          {"instanceType", text_at(n, {"instanceType"})},
                          {"kafkaVersion", text_at(n, {"brokerNodeInfo", "currentBrokerSoftwareInfo", "kafkaVersion"})},
                          {"added", text_at(n, {"addedToClusterTime"})}});
    } else if (at(n, {"zookeeperNodeInfo"})) {
      controllers.push_back(Json{{"kind", "zookeeper"},
                                 {"id", id_at(n, {"zookeeperNodeInfo", "zookeeperId"})},
                                 {"ipAddress", text_at(n, {"zookeeperNodeInfo", "clientVpcIpAddress"})},
                                 {"endpoints", strings_at(n, {"zookeeperNodeInfo", "endpoints"})},
                                 {"version", text_at(n, {"zookeeperNodeInfo", "zookeeperVersion"})}});
    } else if (at(n, {"controllerNodeInfo"})) {
      // The same keys as a ZooKeeper entry, with null for what is not filled in, so both kinds can
      // be read alike.
      controllers.push_back(Json{{"kind", "kraft"},
                                 {"id", Json()},
                                 {"ipAddress", Json()},
                                 {"endpoints", strings_at(n, {"controllerNodeInfo", "endpoints"})},
                                 {"version", Json()}});
    }
  }
  // Brokers without an id come first, the others follow in rising order. The null test has to come
  // before the comparison, because reading a null as an integer throws.
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    if (a["id"].is_null() != b["id"].is_null()) return a["id"].is_null();
    return !a["id"].is_null() && a["id"].get<std::int64_t>() < b["id"].get<std::int64_t>();
  });
  for (auto& b : list) brokers.push_back(std::move(b));
}

Json bootstrap_entries(const Json& answer) {
  // One row for each authentication and network pair with the answer's field for it. The rows also
  // set the order of the result: private entries first, then public, then VPC connectivity.
  static const std::array<std::array<const char*, 3>, 10> kRows{{
      {"IAM", "private", "bootstrapBrokerStringSaslIam"},
      {"SCRAM", "private", "bootstrapBrokerStringSaslScram"},
      {"TLS", "private", "bootstrapBrokerStringTls"},
      {"Plaintext", "private", "bootstrapBrokerString"},
      {"IAM", "public", "bootstrapBrokerStringPublicSaslIam"},
      {"SCRAM", "public", "bootstrapBrokerStringPublicSaslScram"},
      {"TLS", "public", "bootstrapBrokerStringPublicTls"},
      {"IAM", "vpcConnectivity", "bootstrapBrokerStringVpcConnectivitySaslIam"},
      {"SCRAM", "vpcConnectivity", "bootstrapBrokerStringVpcConnectivitySaslScram"},
      {"TLS", "vpcConnectivity", "bootstrapBrokerStringVpcConnectivityTls"},
  }};
  Json out = Json::array();
  for (const auto& [auth, network, field] : kRows) {
    Json value = text_at(answer, {field});
    // A pair the cluster does not offer is missing or empty in the answer and gets no entry.
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
      out.push_back(Json{{"auth", auth}, {"network", network}, {"brokers", value}});
  }
  return out;
}

// Takes the sentence out of a stored exception by throwing it again. Callers store only a
// UserError; another type would pass out of this function.
std::string failure_of(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const UserError& u) {
    return u.what();
  }
}

}  // namespace

// Checks that an ARN names a resource of the given type in the given region before it goes into a
// request path. With type "cluster" and region "eu-west-1",
// arn:aws:kafka:eu-west-1:123456789012:cluster/demo/abc-1 passes; another region or a fourth path
// segment is refused.
bool check_msk_arn(std::string_view arn, std::string_view type, std::string_view region) {
  std::vector<std::string_view> parts;
  std::size_t at_ = 0;
  // Splits at the first five colons only and refuses an ARN with fewer. Whatever follows, further
  // colons included, is the resource part in parts[5].
  while (parts.size() < 5) {
    auto colon = arn.find(':', at_);
    if (colon == std::string_view::npos) return false;
    parts.push_back(arn.substr(at_, colon - at_));
    at_ = colon + 1;
  }
  parts.push_back(arn.substr(at_));
  if (parts[0] != "arn") return false;
  if (parts[1] != "aws" && parts[1] != "aws-cn" && parts[1] != "aws-us-gov") return false;
  if (parts[2] != "kafka" || parts[3] != region) return false;
  if (parts[4].size() != 12 || !std::all_of(parts[4].begin(), parts[4].end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  if (arn.size() > 512) return false;
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // Empty segments are kept: "cluster//x" gives an empty name, refused further down, and a slash
  // at the end gives a fourth segment, refused by the count.
  for (;;) {
    auto slash = parts[5].find('/', start);
    segments.push_back(parts[5].substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (segments.size() != 3 || segments[0] != type) return false;
  // Name and id may hold only ASCII letters, digits and hyphens, so a colon left in the resource
  // part is refused here.
  for (std::size_t i = 1; i < 3; ++i) {
    auto s = segments[i];
    if (s.empty() || s.size() > 128) return false;
    for (char c : s)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Kafka's own rule for topic names: 1 to 249 characters out of ASCII letters, digits, dot,
// underscore and hyphen. The names "." and ".." are refused although their characters are allowed.
bool is_valid_topic_name(std::string_view name) {
  if (name.empty() || name.size() > 249 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

void check_topic_name(std::string_view name) {
  if (!is_valid_topic_name(name)) throw UserError(texts::kBadTopicName);
}

Task<Json> list_msk_clusters(std::string profile, std::string region) {
  auto client = msk(std::move(profile), std::move(region));
  auto m = co_await std::move(client);
  std::vector<Json> clusters;
  std::optional<std::string> token;
  for (;;) {
    aws::QueryParams query;
    // The first request carries no token; each later one passes on the token of the page before.
    if (token) query.emplace_back("nextToken", *token);
    auto page_task = get(m, "/api/v2/clusters", std::move(query), kListClusters);
    auto page = co_await std::move(page_task);
    if (const Json* list = at(page, {"clusterInfoList"}); list && list->is_array())
      for (const auto& c : *list)
        if (auto summary = cluster_summary(c)) clusters.push_back(std::move(*summary));
    Json next = text_at(page, {"nextToken"});
    // A page without a token is the last one. This loop has no upper limit on the number of
    // clusters.
    if (!next.is_string()) break;
    token = next.get<std::string>();
  }
  // Sorted once all pages are in, because names can interleave across pages.
  sort_by_name(clusters);
  co_return Json{{"region", m.region}, {"clusters", Json(std::move(clusters))}};
}

Task<Json> describe_msk_cluster(std::string profile, std::string region, std::string cluster_arn) {
  auto client = msk(std::move(profile), std::move(region));
  auto m = co_await std::move(client);
  // Can only come after the client is loaded, since the region to check against is the resolved
  // one. No request has been sent for the cluster yet.
  if (!check_msk_arn(cluster_arn, "cluster", m.region)) throw UserError(kNotACluster);
  // Nodes and bootstrap brokers are read under /v1, while the cluster itself is described under
  // /api/v2.
  const std::string base = "/v1/clusters/" + label(cluster_arn);
  auto describe = get(m, "/api/v2/clusters/" + label(cluster_arn), {}, kDescribeCluster);
  auto answer = co_await std::move(describe);
  const Json* cluster = at(answer, {"clusterInfo"});
  if (!cluster) throw UserError("MSK returned no cluster details. Refresh and try again.");
  auto summary = cluster_summary(*cluster);
  // Unlike the two listings that follow, a missing or incomplete cluster fails the whole command,
  // because nothing could be shown without it.
  if (!summary) throw UserError("MSK returned an incomplete cluster. Refresh and try again.");

  // The node listing (provisioned clusters only) and the bootstrap brokers; a failure of either
  // is reported inside the description.
  Json brokers = Json::array(), controllers = Json::array(), nodes_error, bootstrap = Json::array(), bootstrap_error;
  if (at(*cluster, {"provisioned"})) {
    std::vector<Json> nodes;
    std::optional<std::string> token;
    // The try block covers all pages. If a later page fails, the nodes already read are not split,
    // so the brokers stay empty next to the error and no partial list is shown.
    try {
      for (;;) {
        aws::QueryParams query;
        if (token) query.emplace_back("nextToken", *token);
        auto page_task = get(m, base + "/nodes", std::move(query), kListNodes);
        auto page = co_await std::move(page_task);
        if (const Json* list = at(page, {"nodeInfoList"}); list && list->is_array())
          for (const auto& n : *list) nodes.push_back(n);
        Json next = text_at(page, {"nextToken"});
        // The limit is tested after a whole page was added, so the list can end somewhat above
        // 1000 nodes. It also bounds the number of requests.
        if (!next.is_string() || nodes.size() > 1000) break;
        token = next.get<std::string>();
      }
      split_cluster_nodes(nodes, brokers, controllers);
    } catch (const UserError& e) {
      nodes_error = e.what();
    }
  }
  // Has its own try block, so a missing permission for the bootstrap brokers does not hide the
  // nodes, nor the other way round.
  try {
    auto boot = get(m, base + "/bootstrap-brokers", {}, kBootstrap);
    auto answer_boot = co_await std::move(boot);
    bootstrap = bootstrap_entries(answer_boot);
  } catch (const UserError& e) {
    bootstrap_error = e.what();
  }

  // The description starts as the summary used in the cluster list, so both share the same keys;
  // the details are added to it.
  Json detail = std::move(*summary);
  Json message = text_at(*cluster, {"stateInfo", "message"});
  detail["stateMessage"] = message.is_string() ? Json(truncate_chars(message.get<std::string>(), 300)) : Json();
  detail["activeOperationArn"] = text_at(*cluster, {"activeOperationArn"});
  // The map hands the tags over in key order, whatever order they were read in. Tags whose value
  // is not a string are left out.
  std::map<std::string, std::string> tags;
  if (const Json* t = at(*cluster, {"tags"}); t && t->is_object())
    for (auto it = t->begin(); it != t->end(); ++it)
      if (it.value().is_string()) tags[it.key()] = it.value().get<std::string>();
  Json tags_json = Json::object();
  for (auto& [k, v] : tags) tags_json[k] = v;
  detail["tags"] = std::move(tags_json);
  const Json* provisioned = at(*cluster, {"provisioned"});
  const Json* serverless = at(*cluster, {"serverless"});
  detail["provisioned"] = provisioned ? provisioned_info(*provisioned) : Json();
  detail["serverless"] = serverless ? serverless_info(*serverless) : Json();
  detail["brokers"] = std::move(brokers);
  detail["controllers"] = std::move(controllers);
  detail["bootstrap"] = std::move(bootstrap);
  // Both errors are JSON null when their request succeeded, which tells an empty list from a
  // failed one. For a serverless cluster no node request is made, so nodesError is null there.
  detail["nodesError"] = std::move(nodes_error);
  detail["bootstrapError"] = std::move(bootstrap_error);
  co_return detail;
}

Task<Json> get_msk_configuration(std::string profile, std::string region, std::string configuration_arn,
                                 std::int64_t revision) {
  auto client = msk(std::move(profile), std::move(region));
  auto m = co_await std::move(client);
  if (!check_msk_arn(configuration_arn, "configuration", m.region)) throw UserError(kNotAConfiguration);
  // Revisions count from 1, so zero and negative numbers are refused before a request is made.
  if (revision <= 0) throw UserError("Choose a configuration revision.");
  const std::string base = "/v1/configurations/" + label(configuration_arn) + "/revisions";
  std::optional<Json> described;
  // Both requests are made even if the first fails, and the failures are held back until both are
  // done.
  std::exception_ptr describe_failure, list_failure;
  try {
    auto describe = get(m, base + "/" + std::to_string(revision), {}, kRevision);
    described = co_await std::move(describe);
  } catch (const UserError&) {
    describe_failure = std::current_exception();
  }
  std::vector<Json> revisions;
  try {
    std::optional<std::string> token;
    for (;;) {
      aws::QueryParams query;
      if (token) query.emplace_back("nextToken", *token);
      auto page_task = get(m, base, std::move(query), kRevisions);
      auto page = co_await std::move(page_task);
      if (const Json* list = at(page, {"revisions"}); list && list->is_array())
        for (const auto& r : *list) {
          // An entry without an integer revision is left out, because the sort below reads that
          // field as an integer and would throw on null.
          if (!int_at(r, {"revision"}).is_number_integer()) continue;
          revisions.push_back(Json{{"revision", r["revision"]},
                                   {"description", text_at(r, {"description"})},
                                   {"createdMs", time_at(r, {"creationTime"})}});
        }
      Json next = text_at(page, {"nextToken"});
      // Stops asking for pages once more than 500 revisions are held. The answer does not mark
      // that the list was cut.
      if (!next.is_string() || revisions.size() > 500) break;
      token = next.get<std::string>();
    }
  } catch (const UserError&) {
    list_failure = std::current_exception();
  }
  // When both failed, the failure of the description is the one shown. Past this line described
  // holds a value, which the dereferences below rely on.
  if (describe_failure) throw UserError(failure_of(describe_failure));
  if (list_failure) throw UserError(failure_of(list_failure));
  // Newest revision first.
  std::stable_sort(revisions.begin(), revisions.end(), [](const Json& a, const Json& b) {
    return a["revision"].get<std::int64_t>() > b["revision"].get<std::int64_t>();
  });
  Json number = int_at(*described, {"revision"});
  Json properties = text_at(*described, {"serverProperties"});
  std::string server_properties;
  if (properties.is_string()) {
    // The properties arrive as Base64. Text that does not decode is taken as it stands, and either
    // way invalid UTF-8 is repaired, because JSON text has to be valid UTF-8.
    auto decoded = decode_base64_strict(properties.get<std::string>());
    server_properties = repair_utf8(decoded ? *decoded : properties.get<std::string>());
  }
  // If the answer names no revision, the requested number is given back.
  co_return Json{{"arn", configuration_arn},
                 {"revision", number.is_null() ? Json(revision) : number},
                 {"description", text_at(*described, {"description"})},
                 {"createdMs", time_at(*described, {"creationTime"})},
                 {"serverProperties", server_properties},
                 {"revisions", Json(std::move(revisions))}};
}

Task<Json> list_msk_topics(std::string profile, std::string region, std::string cluster_arn) {
  constexpr std::size_t kMaxTopics = 5000;
  auto client = msk(std::move(profile), std::move(region));
  auto m = co_await std::move(client);
  if (!check_msk_arn(cluster_arn, "cluster", m.region)) throw UserError(kNotACluster);
  std::vector<Json> topics;
  std::optional<std::string> token;
  bool more = false;
  for (;;) {
    aws::QueryParams query;
    if (token) query.emplace_back("nextToken", *token);
    auto page_task = get(m, "/v1/clusters/" + label(cluster_arn) + "/topics", std::move(query), kListTopics);
    auto page = co_await std::move(page_task);
    if (const Json* list = at(page, {"topics"}); list && list->is_array())
      for (const auto& t : *list) {
        // Topics without a name are left out; sort_by_name needs a string in each entry.
        if (!text_at(t, {"topicName"}).is_string()) continue;
        topics.push_back(Json{{"name", t["topicName"]},
                              {"arn", text_at(t, {"topicArn"})},
                              {"partitionCount", int_at(t, {"partitionCount"})},
                              {"replicationFactor", int_at(t, {"replicationFactor"})},
                              {"outOfSyncReplicas", int_at(t, {"outOfSyncReplicaCount"})}});
      }
    Json next = text_at(page, {"nextToken"});
    // Remembers whether the service had more to give when the loop ended, which goes into
    // truncated.
    more = next.is_string();
    if (!more || topics.size() >= kMaxTopics) break;
    token = next.get<std::string>();
  }
  // Truncated means either that pages were left unread or that entries are cut off here. With 4990
  // topics and a last page of 20 the total of 5010 is cut to 5000 and marked; exactly 5000 without
  // a further token is complete.
  bool truncated = more || topics.size() > kMaxTopics;
  // The cut comes before the sort, so the topics kept are the first 5000 in the service's order,
  // not the first by name.
  if (topics.size() > kMaxTopics) topics.resize(kMaxTopics);
  sort_by_name(topics);
  co_return Json{{"topics", Json(std::move(topics))}, {"truncated", truncated}};
}

Task<Json> describe_msk_topic(std::string profile, std::string region, std::string cluster_arn, std::string topic) {
  constexpr std::size_t kMaxPartitions = 10000;
  auto client = msk(std::move(profile), std::move(region));
  auto m = co_await std::move(client);
  if (!check_msk_arn(cluster_arn, "cluster", m.region)) throw UserError(kNotACluster);
  // Refuses a bad name before it becomes part of the request path.
  check_topic_name(topic);
  const std::string base = "/v1/clusters/" + label(cluster_arn) + "/topics/" + label(topic);
  std::optional<Json> described;
  // The same pattern as in get_msk_configuration: both requests run, then the description's
  // failure takes precedence over that of the partitions.
  std::exception_ptr describe_failure, list_failure;
  try {
    auto describe = get(m, base, {}, kDescribeTopic);
    described = co_await std::move(describe);
  } catch (const UserError&) {
    describe_failure = std::current_exception();
  }
  std::vector<Json> partitions;
  bool more = false;
  try {
    std::optional<std::string> token;
    for (;;) {
      aws::QueryParams query;
      if (token) query.emplace_back("nextToken", *token);
      auto page_task = get(m, base + "/partitions", std::move(query), kTopicPartitions);
      auto page = co_await std::move(page_task);
      if (const Json* list = at(page, {"partitions"}); list && list->is_array())
        for (const auto& p : *list)
          partitions.push_back(Json{{"partition", int_at(p, {"partition"})},
                                    {"leader", int_at(p, {"leader"})},
                                    {"replicas", ints_at(p, {"replicas"})},
                                    {"isr", ints_at(p, {"isr"})}});
      Json next = text_at(page, {"nextToken"});
      more = next.is_string();
      if (!more || partitions.size() >= kMaxPartitions) break;
      token = next.get<std::string>();
    }
  } catch (const UserError&) {
    list_failure = std::current_exception();
  }
  if (describe_failure) throw UserError(failure_of(describe_failure));
  if (list_failure) throw UserError(failure_of(list_failure));
  // Works as for the topic list, with 10000 partitions as the limit.
  bool truncated = more || partitions.size() > kMaxPartitions;
  if (partitions.size() > kMaxPartitions) partitions.resize(kMaxPartitions);
  // Partitions without a number come first and the rest follow in rising order; checking for null
  // first keeps get from throwing.
  std::stable_sort(partitions.begin(), partitions.end(), [](const Json& a, const Json& b) {
    if (a["partition"].is_null() != b["partition"].is_null()) return a["partition"].is_null();
    return !a["partition"].is_null() && a["partition"].get<std::int32_t>() < b["partition"].get<std::int32_t>();
  });
  Json configs = Json::array();
  // The service gives the topic's settings as one string, which parse_topic_configs takes apart.
  // Without it the list is empty.
  if (Json text = text_at(*described, {"configs"}); text.is_string()) configs = parse_topic_configs(text.get<std::string>());
  Json name = text_at(*described, {"topicName"});
  // Falls back to the requested name when the answer has none, so the name is a string in either
  // case.
  co_return Json{{"name", name.is_string() ? name : Json(topic)},
                 {"arn", text_at(*described, {"topicArn"})},
                 {"status", text_at(*described, {"status"})},
                 {"partitionCount", int_at(*described, {"partitionCount"})},
                 {"replicationFactor", int_at(*described, {"replicationFactor"})},
                 {"configs", std::move(configs)},
                 {"partitions", Json(std::move(partitions))},
                 {"partitionsTruncated", truncated}};
}

Task<Json> list_msk_operations(std::string profile, std::string region, std::string cluster_arn) {
  auto client = msk(std::move(profile), std::move(region));
  auto m = co_await std::move(client);
  if (!check_msk_arn(cluster_arn, "cluster", m.region)) throw UserError(kNotACluster);
  // One page of at most 50 operations is read; a nextToken in the answer is not followed.
  auto page_task = get(m, "/api/v2/clusters/" + label(cluster_arn) + "/operations", {{"maxResults", "50"}}, kOperations);
  auto page = co_await std::move(page_task);
  std::vector<Json> operations;
  if (const Json* list = at(page, {"clusterOperationInfoList"}); list && list->is_array())
    for (const auto& o : *list)
      operations.push_back(Json{{"arn", text_at(o, {"operationArn"})},
                                {"operationType", text_at(o, {"operationType"})},
                                {"state", text_at(o, {"operationState"})},
                                {"startMs", time_at(o, {"startTime"})},
                                {"endMs", time_at(o, {"endTime"})}});
  // Latest start first, operations without a start time last. The test on a comes first so that
  // two entries without a time compare as equal, which std::stable_sort needs for a consistent
  // order.
  std::stable_sort(operations.begin(), operations.end(), [](const Json& a, const Json& b) {
    if (a["startMs"].is_null()) return false;
    if (b["startMs"].is_null()) return true;
    return a["startMs"].get<std::int64_t>() > b["startMs"].get<std::int64_t>();
  });
  co_return Json(std::move(operations));
}

}  // namespace calderix::kafka
