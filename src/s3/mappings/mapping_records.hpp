// The records of the S3 event mappings as the pages read them: the routes of one bucket's
// events (`BucketMappings`) and the description of one resource on such a route
// (`MappingTarget`). Every key is written in the order below, an absent value as null.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::s3::mappings {

using Text = std::optional<std::string>;

// Account id -> the local profile names that sign in to it, each list sorted byte-wise.
using AccountProfiles = std::map<std::string, std::vector<std::string>>;

// One resource on a route. `kind` is one of "s3", "sqs", "sns", "lambda", "stepfunctions",
// "eventbridge", "other".
struct MappingNode {
  std::string kind;
  std::string name;
  Text arn, account, region, profile, state, detail;
  bool operator==(const MappingNode&) const = default;
};

using Route = std::vector<MappingNode>;

// One route from the bucket to a final target. `id` is "m<position>" counting from 1.
struct BucketMapping {
  std::string id;
  std::string source;  // "notification" or "eventbridge"
  std::string prefix;
  std::string suffix;
  std::vector<std::string> events;
  Route via;
  std::string targetArn;
  bool filterInterpreted = true;
  std::vector<std::string> notes;
};

struct BucketMappings {
  std::string bucket;
  std::string profile;
  std::string region;
  Text account;
  bool eventBridgeEnabled = false;
  std::vector<BucketMapping> mappings;
  std::vector<std::string> warnings;
};

struct TargetProperty {
  std::string label;
  std::string value;
  bool mono = false;
  bool operator==(const TargetProperty&) const = default;
};

// A relation of a described resource: "invokedBy", "invokes", "subscription", "sendsTo" or
// "deadLetter". `service` is the other resource's ARN service word ("other" without an ARN).
struct TargetLink {
  std::string relation;
  std::string service;
  std::string name;
  Text arn, state, detail;
  bool operator==(const TargetLink&) const = default;
};

// A Lambda environment variable; the value only when it names an AWS resource.
struct EnvVarReference {
  std::string name;
  Text value;
  bool operator==(const EnvVarReference&) const = default;
};

struct MappingTarget {
  std::string arn;
  std::string service;
  std::string name;
  std::string account;
  std::string region;
  std::string profile;
  Text description;
  std::vector<TargetProperty> properties;
  std::vector<TargetLink> links;
  std::vector<EnvVarReference> envVars;
  std::vector<std::string> warnings;
};

// Appends one mapping, numbering it and taking its target ARN from the last node of `via`.
void push_mapping(std::vector<BucketMapping>& mappings, std::string source, std::string prefix, std::string suffix,
                  std::vector<std::string> events, Route via, bool filter_interpreted,
                  std::vector<std::string> notes);

}  // namespace calderix::s3::mappings

CALDERIX_RECORD(calderix::s3::mappings::MappingNode, "MappingNode", false, required("kind", &A::kind),
                required("name", &A::name), optional("arn", &A::arn), optional("account", &A::account),
                optional("region", &A::region), optional("profile", &A::profile), optional("state", &A::state),
                optional("detail", &A::detail));
CALDERIX_RECORD(calderix::s3::mappings::BucketMapping, "BucketMapping", false, required("id", &A::id),
                required("source", &A::source), required("prefix", &A::prefix), required("suffix", &A::suffix),
                required("events", &A::events), required("via", &A::via), required("targetArn", &A::targetArn),
                required("filterInterpreted", &A::filterInterpreted), required("notes", &A::notes));
CALDERIX_RECORD(calderix::s3::mappings::BucketMappings, "BucketMappings", false, required("bucket", &A::bucket),
                required("profile", &A::profile), required("region", &A::region), optional("account", &A::account),
                required("eventBridgeEnabled", &A::eventBridgeEnabled), required("mappings", &A::mappings),
                required("warnings", &A::warnings));
CALDERIX_RECORD(calderix::s3::mappings::TargetProperty, "TargetProperty", false, required("label", &A::label),
                required("value", &A::value), required("mono", &A::mono));
CALDERIX_RECORD(calderix::s3::mappings::TargetLink, "TargetLink", false, required("relation", &A::relation),
                required("service", &A::service), required("name", &A::name), optional("arn", &A::arn),
                optional("state", &A::state), optional("detail", &A::detail));
CALDERIX_RECORD(calderix::s3::mappings::EnvVarReference, "EnvVarReference", false, required("name", &A::name),
                optional("value", &A::value));
CALDERIX_RECORD(calderix::s3::mappings::MappingTarget, "MappingTarget", false, required("arn", &A::arn),
                required("service", &A::service), required("name", &A::name), required("account", &A::account),
                required("region", &A::region), required("profile", &A::profile),
                optional("description", &A::description), required("properties", &A::properties),
                required("links", &A::links), required("envVars", &A::envVars), required("warnings", &A::warnings));
