// The pure rules of the event mappings: ARNs and names, nodes and links, key filters, filter
// policies, rule patterns, policy documents, resource references, error sentences and the
// records' JSON form.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aws/aws_error.hpp"
#include "core/codec/codec.hpp"
#include "core/json/json.hpp"
#include "s3/mappings/key_filters.hpp"
#include "s3/mappings/mapping_arns.hpp"
#include "s3/mappings/mapping_texts.hpp"
#include "s3/mappings/policy_reading.hpp"

namespace mapping_rules_test {

using namespace calderix;
using namespace calderix::s3::mappings;

namespace {

const std::string kAccount = "123456789012";

std::string error_text(const std::string& action, std::exception_ptr e) { return mapping_error_text(action, e); }

// Makes the exception pointer without throwing. The default message says nothing useful, so a
// sentence expected from such an error can only come from its code.
std::exception_ptr service_error(const std::string& code, const std::string& message = "boom") {
  return std::make_exception_ptr(aws::AwsError(aws::AwsErrorKind::Service, message, code, 400));
}

}  // namespace

TEST(MappingArns, ParseAcceptsOnlyTheAwsForms) {
  // Only the partitions aws and aws-cn pass here. The account may be empty, twelve digits or the
  // word aws, but not other text such as acct. The prefix "arn:aws:s3:::" has 13 characters, so
  // the last two rows are 2048 and 2049 long and straddle the limit.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"arn:aws:s3:::my-bucket", true},
      {"arn:aws:lambda:eu-west-1:123456789012:function:resize:prod", true},
      {"arn:aws:iam::aws:policy/ReadOnly", true},
      {"arn:aws-cn:sqs:cn-north-1:123456789012:q", true},
      {"arn:aws:sqs:eu-west-1:12345678901:q", false},  // 11-digit account
      {"arn:aws-iso:sqs:eu-west-1:123456789012:q", false},
      {"arn:aws:S3:::b", false},
      {"arn:aws:sqs:eu-west-1:123456789012:", false},
      {" arn:aws:s3:::b", false},
      {"arn:aws:sqs:-eu:123456789012:q", false},
      {"arn:aws:sqs:eu-west-1:acct:q", false},
      {"arn:aws:sns:eu-west-1:123456789012:a\xC2\xA0" "b", false},  // no-break space
      {"arn:aws:s3:::" + std::string(2048 - 13, 'a'), true},
      {"arn:aws:s3:::" + std::string(2049 - 13, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_arn(c.text).has_value(), c.ok) << c.text;
  auto parsed = parse_arn("arn:aws:states:us-east-1:123456789012:stateMachine:Ingest:v1");
  ASSERT_TRUE(parsed);
  // Only the first five colons separate fields; later ones belong to the resource, so a version or
  // alias stays attached.
  EXPECT_EQ(parsed->resource, "stateMachine:Ingest:v1");
}

TEST(MappingArns, DisplayNamesAndNodeKinds) {
  // A function's alias and a state machine's type word are dropped, and of a path only the last
  // part is kept: "rule/custom-bus/on-upload" becomes "on-upload". The layer row shows that its
  // first word is taken instead, and a trailing colon leaves an empty name. The kind is not always
  // the ARN's service: events becomes eventbridge, states becomes stepfunctions, and iam falls
  // under other.
  const struct {
    std::string arn, name, kind;
  } cases[] = {
      {"arn:aws:s3:::my-bucket", "my-bucket", "s3"},
      {"arn:aws:lambda:eu-west-1:123456789012:function:resize:prod", "resize", "lambda"},
      {"arn:aws:lambda:eu-west-1:123456789012:layer:tools:3", "layer", "lambda"},
      {"arn:aws:events:eu-west-1:123456789012:rule/custom-bus/on-upload", "on-upload", "eventbridge"},
      {"arn:aws:states:eu-west-1:123456789012:stateMachine:Ingest", "Ingest", "stepfunctions"},
      {"arn:aws:iam::123456789012:role/service/worker", "worker", "other"},
      {"arn:aws:sqs:eu-west-1:123456789012:jobs.fifo", "jobs.fifo", "sqs"},
      {"arn:aws:sns:eu-west-1:123456789012:topic:", "", "sns"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_arn(c.arn);
    ASSERT_TRUE(parsed) << c.arn;
    EXPECT_EQ(arn_resource_name(*parsed), c.name) << c.arn;
    EXPECT_EQ(mapping_node_from_arn(c.arn, *parsed, std::nullopt).kind, c.kind) << c.arn;
  }
  auto bucket = parse_arn("arn:aws:s3:::my-bucket");
  const MappingNode b = mapping_node_from_arn("arn:aws:s3:::my-bucket", *bucket, std::nullopt);
  // An S3 ARN has empty account and region fields. They must come out as absent, and without an
  // account there is no remark about a missing profile.
  EXPECT_FALSE(b.account || b.region || b.detail);
  auto queue = parse_arn("arn:aws:sqs:eu-west-1:123456789012:q");
  // The remark depends on the profile argument alone: the same ARN with a profile, as below, has
  // no detail.
  EXPECT_EQ(mapping_node_from_arn("arn:aws:sqs:eu-west-1:123456789012:q", *queue, std::nullopt).detail,
            "Account 123456789012 \u2014 no local profile");
  EXPECT_EQ(mapping_node_from_arn("arn:aws:sqs:eu-west-1:123456789012:q", *queue, std::string("dev")).detail,
            std::nullopt);
}

TEST(MappingArns, BucketNodesLinksAndProfiles) {
  // The star appears only when there is a suffix to join to the prefix; a prefix alone is shown as
  // it is.
  EXPECT_EQ(bucket_node("media", "uploads/", ".jpg", "eu-west-1", std::nullopt, "dev").name, "s3://media/uploads/*.jpg");
  EXPECT_EQ(bucket_node("media", "uploads/", "", "eu-west-1", std::nullopt, "dev").name, "s3://media/uploads/");
  EXPECT_EQ(bucket_node("media", "", "", "eu-west-1", std::nullopt, "dev").arn, "arn:aws:s3:::media");

  const TargetLink rule = target_link_from_arn("invokes", "arn:aws:events:eu-west-1:123456789012:rule/r", {}, {});
  // A link keeps the service word of the ARN, whereas a node for the same rule has the kind
  // eventbridge. Code that compares the two must not mix them.
  EXPECT_EQ(rule.service, "events");
  // Text that does not parse is kept as the name so that the link can still be shown, but the arn
  // field stays empty and nothing can take the text for a real ARN.
  const TargetLink other = target_link_from_arn("sendsTo", "not an arn", {}, std::string("d"));
  EXPECT_EQ(other.service, "other");
  EXPECT_EQ(other.name, "not an arn");
  EXPECT_FALSE(other.arn);

  // The preferred profile wins only if it belongs to the account; otherwise the first one listed
  // is taken, so prod gives dev. An unknown account yields nothing, even when the preferred
  // profile exists elsewhere.
  const AccountProfiles accounts{{kAccount, {"dev", "ops"}}};
  EXPECT_EQ(profile_for_account(accounts, kAccount, "ops"), "ops");
  EXPECT_EQ(profile_for_account(accounts, kAccount, "prod"), "dev");
  EXPECT_EQ(profile_for_account(accounts, "999999999999", "dev"), std::nullopt);
}

TEST(MappingArns, BucketNamesAndProfileNames) {
  const struct {
    std::string name;
    bool ok;
  } buckets[] = {{"my.bucket-1", true}, {"My-bucket", false}, {"ab", false}, {std::string(64, 'a'), false},
                 {"bucket-", false},    {"a..b", false},      {"a.-b", false}, {"a-.b", false},
                 {"xn--abc", false},    {"sthree-x", false},  {"x-s3alias", false}, {"x--ol-s3", false},
                 {"192.168.1.1", false}, {"192.168.01.1", true}};
  for (const auto& c : buckets) EXPECT_EQ(is_valid_bucket_name(c.name), c.ok) << c.name;
  EXPECT_TRUE(is_mapping_profile_name(std::string(128, 'p')));
  EXPECT_FALSE(is_mapping_profile_name(std::string(129, 'p')));
  EXPECT_FALSE(is_mapping_profile_name("my profile"));
  // The two escaped bytes are one accented letter: names are limited to ASCII, not to whatever
  // counts as a letter.
  EXPECT_FALSE(is_mapping_profile_name("d\xC3\xA9v"));
  EXPECT_TRUE(is_mapping_profile_name("team/dev@corp+x=y,z:1"));
}

TEST(MappingArns, EndpointTextsNeverShowAddressesOrSecrets) {
  // For web endpoints only the scheme and host survive; the login, path, query and fragment may
  // hold tokens. If no host can be read, just the protocol is shown. Other protocols show the
  // endpoint only when it is an ARN, so a phone number or mail address never reaches the page.
  const struct {
    std::string protocol;
    Text endpoint;
    std::string shown;
  } cases[] = {
      {"https", std::string("https://hooks.example.com/path/x?token=1#f"), "https://hooks.example.com"},
      {"https", std::string("https://user:pw@hooks.example.com/p"), "https://hooks.example.com"},
      {"http", std::nullopt, "http"},
      {"http", std::string("hooks.example.com"), "http"},
      {"email", std::string("someone@example.com"), "email endpoint (hidden)"},
      {"sms", std::string("+15555550100"), "sms endpoint (hidden)"},
      {"sqs", std::string("arn:aws:sqs:eu-west-1:123456789012:q"), "arn:aws:sqs:eu-west-1:123456789012:q"},
      {"sqs", std::string("not-an-arn"), "sqs endpoint (hidden)"},
  };
  for (const auto& c : cases) EXPECT_EQ(endpoint_display(c.protocol, c.endpoint), c.shown) << c.protocol;
}

TEST(MappingRecords, PushMappingNumbersAndTakesTheLastArn) {
  std::vector<BucketMapping> list;
  MappingNode with_arn{.kind = "sqs", .name = "q", .arn = std::string("arn:q")};
  MappingNode without{.kind = "other", .name = "x"};
  // The same node goes in with different neighbours, so the results below differ only through its
  // place in the list.
  push_mapping(list, "notification", "", "", {}, {with_arn}, true, {});
  push_mapping(list, "eventbridge", "", "", {}, {with_arn, without}, true, {});
  push_mapping(list, "notification", "", "", {}, {}, true, {});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "m1");
  EXPECT_EQ(list[2].id, "m3");
  EXPECT_EQ(list[0].targetArn, "arn:q");
  // The last node decides even if it has no ARN; there is no search back to the earlier node that
  // has one.
  EXPECT_EQ(list[1].targetArn, "");
  EXPECT_EQ(list[2].targetArn, "");
}

TEST(MappingRecords, JsonKeepsEveryKeyInOrderWithNulls) {
  MappingNode node{.kind = "s3", .name = "s3://b/"};
  // Comparing the dumped text, not parsed JSON, also pins the order of the keys. Absent values
  // must be written as null, because a reader may expect every key to be there.
  EXPECT_EQ(codec::write(node).dump(),
            R"({"kind":"s3","name":"s3://b/","arn":null,"account":null,"region":null,"profile":null,"state":null,"detail":null})");
  MappingTarget t{.arn = "a", .service = "sqs", .name = "q", .account = kAccount, .region = "eu-west-1", .profile = "dev"};
  // A variable without a value keeps its name and gets a null, so its existence is still visible.
  t.envVars.push_back({"X", std::nullopt});
  EXPECT_EQ(codec::write(t).dump(),
            R"({"arn":"a","service":"sqs","name":"q","account":"123456789012","region":"eu-west-1","profile":"dev",)"
            R"("description":null,"properties":[],"links":[],"envVars":[{"name":"X","value":null}],"warnings":[]})");
}

TEST(KeyFilters, NotificationRulesAndDecoding) {
  // Rule names match in any letter case, and unknown names are ignored rather than refused.
  EXPECT_EQ(notification_key_filter({{std::string("Prefix"), std::string("images/")},
                                     {std::string("suffix"), std::string(".png")},
                                     {std::string("other"), std::string("x")}}),
            std::make_pair(std::string("images/"), std::string(".png")));
  // When a name repeats, the later rule replaces the earlier one.
  EXPECT_EQ(notification_key_filter({{std::string("prefix"), std::string("a/")}, {std::string("PREFIX"), std::string("b/")}}).first,
            "b/");
  // The flag governs only the plus sign, which becomes a space when it is true; percent escapes
  // are decoded either way.
  EXPECT_EQ(decode_filter_value("my+photo%21.jpg", true), "my photo!.jpg");
  EXPECT_EQ(decode_filter_value("my+photo%21.jpg", false), "my+photo!.jpg");
  EXPECT_EQ(decode_filter_value("100%", false), "100%");
  // Decoding would give a lone 0xFF byte, which is not valid UTF-8, so the value stays as written.
  // The lone percent sign above is likewise left alone.
  EXPECT_EQ(decode_filter_value("%FF", false), "%FF");
}

TEST(KeyFilters, FilterPolicyReadings) {
  const std::string key_prefix = R"({"Records":{"s3":{"object":{"key":[{"prefix":"images/"}]}}}})";
  // Absent conditions and an empty list mean different things. A blank policy is interpreted with
  // no conditions and restricts nothing, while "key":[] is interpreted with zero conditions and
  // can match no key. Key conditions are read only under the MessageBody scope, since a missing
  // scope means message attributes. An object with two operators is refused and named by its
  // first, and a bare number is reported as "value". The 200 nested brackets are well formed, yet
  // are reported as invalid JSON instead of being followed down.
  const struct {
    Text policy, scope;
    bool interpreted;
    std::size_t conditions;  // npos: absent
    std::vector<std::string> notes;
  } cases[] = {
      {std::nullopt, std::nullopt, true, std::string::npos, {}},
      {std::string("  "), std::nullopt, true, std::string::npos, {}},
      {key_prefix, std::nullopt, false, std::string::npos,
       {"Filter policy applies to message attributes; S3 event notifications carry none, so this subscription may "
        "receive nothing."}},
      {key_prefix, std::string("MessageAttributes"), false, std::string::npos,
       {"Filter policy applies to message attributes; S3 event notifications carry none, so this subscription may "
        "receive nothing."}},
      {std::string("{nope"), std::string("MessageBody"), false, std::string::npos, {"Filter policy is not valid JSON."}},
      {std::string(R"({"a":[{"b":[{"$or":[]}]}]})"), std::string("MessageBody"), false, std::string::npos,
       {"Filter policy uses $or, which is not interpreted."}},
      {key_prefix, std::string("MessageBody"), true, 1, {}},
      {std::string(R"({"Records":{"s3":{"object":{"key":[{"anything-but":"x"}]},"bucket":{"name":["b"]}}}})"),
       std::string("MessageBody"), false, std::string::npos,
       {"Key filter uses \u201c" "anything-but\u201d, which is not interpreted; showing the broader notification prefix.",
        "Filter policy also matches on Records.s3.bucket.name."}},
      {std::string(R"({"Records":{"s3":{"object":{"key":["a"]},"bucket":{"name":["b"]}}}})"), std::string("MessageBody"),
       true, 1, {"Filter policy also matches on Records.s3.bucket.name."}},
      {std::string(R"({"Records":{"s3":{"object":{"key":[]}}}})"), std::string("MessageBody"), true, 0, {}},
      {std::string(R"({"Records":{"s3":{"object":{"key":[{"prefix":"a","suffix":"b"}]}}}})"), std::string("MessageBody"),
       false, std::string::npos,
       {"Key filter uses \u201cprefix\u201d, which is not interpreted; showing the broader notification prefix."}},
      {std::string(R"({"Records":{"s3":{"object":{"key":[5]}}}})"), std::string("MessageBody"), false,
       std::string::npos,
       {"Key filter uses \u201cvalue\u201d, which is not interpreted; showing the broader notification prefix."}},
      {std::string(200, '[') + std::string(200, ']'), std::string("MessageBody"), false, std::string::npos,
       {"Filter policy is not valid JSON."}},
  };
  for (const auto& c : cases) {
    const FilterReading r = read_filter_policy(c.policy, c.scope);
    SCOPED_TRACE(c.policy.value_or("<none>"));
    EXPECT_EQ(r.interpreted, c.interpreted);
    // The largest size value stands for absent, which keeps it apart from a real count of 0.
    EXPECT_EQ(r.conditions ? r.conditions->size() : std::string::npos, c.conditions);
    EXPECT_EQ(r.notes, c.notes);
  }
  // Object keys arrive URL-encoded in S3 events, so a policy has to be written that way. The
  // condition holds the decoded key, with the plus sign turned into a space, and can be compared
  // with real key names.
  const FilterReading exact = read_filter_policy(R"({"Records":{"s3":{"object":{"key":["my+photo%21.jpg"]}}}})",
                                                 std::string("MessageBody"));
  ASSERT_TRUE(exact.conditions);
  EXPECT_EQ((*exact.conditions)[0], (KeyCondition{KeyCondition::Kind::Exact, "my photo!.jpg"}));
}

TEST(KeyFilters, NarrowingKeyRanges) {
  using K = KeyCondition::Kind;
  // Sets only the conditions and leaves the other members at their defaults, so each row shows the
  // effect of the conditions alone.
  const auto reading = [](std::vector<KeyCondition> c) {
    FilterReading r;
    r.conditions = std::move(c);
    return r;
  };
  // The notification's own prefix and suffix are intersected with the conditions. Of two prefixes
  // where one extends the other, the longer wins: "images/thumbs/" with "images/" leaves
  // "images/thumbs/". Unrelated ones leave no range, and suffixes work alike from the end. An
  // exact key must satisfy both sides, so "a/x.jpg" stays and "b/x.jpg" is dropped; its range has
  // the whole key as prefix plus a note. Absent conditions return the input as one range, while an
  // empty list returns none.
  const struct {
    std::string prefix, suffix;
    FilterReading reading;
    std::vector<KeyRange> ranges;
  } cases[] = {
      {"", "", FilterReading{}, {{"", "", std::nullopt}}},
      {"", "", reading({{K::Prefix, "images/"}}), {{"images/", "", std::nullopt}}},
      {"images/thumbs/", "", reading({{K::Prefix, "images/"}}), {{"images/thumbs/", "", std::nullopt}}},
      {"docs/", "", reading({{K::Prefix, "images/"}}), {}},
      {"", ".png", reading({{K::Suffix, ".jpg"}}), {}},
      {"", ".jpg", reading({{K::Suffix, "thumb.jpg"}}), {{"", "thumb.jpg", std::nullopt}}},
      {"a/", ".jpg", reading({{K::Exact, "a/x.jpg"}, {K::Exact, "b/x.jpg"}}),
       {{"a/x.jpg", "", std::string("Exact key a/x.jpg")}}},
      {"", "", reading({}), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow_key_ranges(c.prefix, c.suffix, c.reading), c.ranges) << c.prefix << " " << c.suffix;
  }
}

TEST(KeyFilters, RulePatterns) {
  // The source must name aws.s3, alone or in a list; a pattern without a source does not match. A
  // plain bucket name is compared whole, so "media" does not match "media-archive", but a prefix
  // operator does. An empty name list or an unknown operator such as wildcard means no match, so a
  // rule is never shown for a bucket it may not cover. A detail-type that is not text is treated
  // as missing and gives "Any S3 event".
  const struct {
    std::string pattern, bucket;
    bool matches;
    std::vector<std::string> events;
    bool any_bucket;
  } cases[] = {
      {R"({"source":["aws.s3"]})", "media", true, {"Any S3 event"}, true},
      {R"({"source":["aws.s3","aws.ec2"],"detail":{"bucket":{"name":["media"]}}})", "media", true, {"Any S3 event"}, false},
      {R"({"source":["aws.ec2"]})", "media", false, {}, false},
      {R"({"detail":{}})", "media", false, {}, false},
      {R"({"source":"aws.s3","detail":{"bucket":{"name":"media"}}})", "media-archive", false, {}, false},
      {R"({"source":"aws.s3","detail":{"bucket":{"name":[{"prefix":"media"}]}}})", "media-archive", true,
       {"Any S3 event"}, false},
      {R"({"source":"aws.s3","detail":{"bucket":{"name":[]}}})", "media", false, {}, false},
      {R"({"source":"aws.s3","detail":{"bucket":{"name":[{"wildcard":"m*"}]}}})", "media", false, {}, false},
      {R"({"source":"aws.s3","detail-type":["Object Created","Object Deleted"]})", "media", true,
       {"Object Created", "Object Deleted"}, true},
      {R"({"source":"aws.s3","detail-type":5})", "media", true, {"Any S3 event"}, true},
      {"not json", "media", false, {}, false},
  };
  for (const auto& c : cases) {
    auto m = match_rule_pattern(c.pattern, c.bucket);
    ASSERT_EQ(m.has_value(), c.matches) << c.pattern;
    // Patterns that are expected not to match have nothing further to compare.
    if (!m) continue;
    EXPECT_EQ(m->events, c.events) << c.pattern;
    EXPECT_EQ(m->any_bucket, c.any_bucket) << c.pattern;
    // Ties the note to the flag in both directions: it has to be the last note when the rule
    // covers every bucket, and must not be last otherwise. The emptiness test comes first because
    // back() on an empty vector is undefined.
    EXPECT_EQ(!m->reading.notes.empty() && m->reading.notes.back() == "Rule matches S3 events from every bucket.",
              c.any_bucket);
  }
  auto keyed = match_rule_pattern(R"({"source":"aws.s3","detail":{"object":{"key":[{"prefix":"images/"}]}}})", "b");
  ASSERT_TRUE(keyed && keyed->reading.conditions);
  EXPECT_EQ((*keyed->reading.conditions)[0], (KeyCondition{KeyCondition::Kind::Prefix, "images/"}));
  auto numeric = match_rule_pattern(R"({"source":"aws.s3","detail":{"object":{"key":[{"numeric":[">",1]}]}}})", "b");
  ASSERT_TRUE(numeric);
  // An unknown operator on the key does not unmatch the rule, unlike one on the bucket name. The
  // rule stays, marked as not interpreted, with a note that names the operator.
  EXPECT_FALSE(numeric->reading.interpreted);
  EXPECT_NE(numeric->reading.notes.front().find("numeric"), std::string::npos);
}

TEST(PolicyReading, WriteActionsPerResource) {
  using Map = std::map<std::string, std::set<std::string>>;
  const std::string q = "arn:aws:sqs:eu-west-1:123456789012:q";
  // Five statements: a wildcard on the queue, two actions without a resource, an Effect in the
  // wrong letter case, a Deny on the same queue, and a read-only action on "x".
  const std::string doc =
      R"({"Statement":[{"Effect":"Allow","Action":"sqs:*","Resource":")" + q +
      R"("},{"Effect":"Allow","Action":["SNS:publish","s3:Get*"]},{"Effect":"allow","Action":"*"},)"
      R"({"Effect":"Deny","Action":"*","Resource":")" + q + R"("},{"Effect":"Allow","Action":"s3:Get*","Resource":"x"}]})";
  // The wildcard expands to the known write actions of its service, and "SNS:publish" comes back
  // in its usual spelling. A statement without a resource counts for "*". The lower-case "allow"
  // is ignored, the Deny takes nothing away, and "x" has no entry because it allows no write
  // action.
  const Map expected{{q, {"sqs:SendMessage", "sqs:SendMessageBatch"}}, {"*", {"sns:Publish"}}};
  EXPECT_EQ(allowed_write_actions(doc), expected);
  std::string encoded;
  // IAM returns policy documents percent-encoded. Here every byte is encoded, letters included, so
  // the text cannot be parsed as JSON until it has been decoded. The unsigned type keeps each byte
  // to two hex digits.
  for (unsigned char ch : doc) encoded += fmt::format("%{:02X}", ch);
  EXPECT_EQ(allowed_write_actions(encoded), expected);
  // A single statement may stand without an array. The lone star expands to the whole table of
  // write actions, so this number has to change whenever an action is added or removed.
  EXPECT_EQ(allowed_write_actions(R"({"Statement":{"Effect":"Allow","Action":"*"}})").at("*").size(), 19u);
  EXPECT_TRUE(allowed_write_actions("neither").empty());
  EXPECT_TRUE(allowed_write_actions(R"({"Statement":[]})").empty());
  EXPECT_TRUE(allowed_write_actions(R"({"Statement":"x"})").empty());
}

TEST(PolicyReading, ResourceReferences) {
  const struct {
    std::string value;
    bool reference;
  } cases[] = {
      {"arn:aws:sqs:eu-west-1:123456789012:q", true},
      {"  s3://my-bucket/some/key  ", true},
      {"https://sqs.cn-north-1.amazonaws.com.cn/123456789012/jobs", true},
      {"https://sqs.eu-west-1.amazonaws.com/12345678901/jobs", false},
      {"https://sqs.eu-west-1.amazonaws.com/123456789012/" + std::string(81, 'q'), false},
      {"https://sqs.eu-west-1.amazonaws.com/123456789012/jobs/x", false},
      {"http://sqs.eu-west-1.amazonaws.com/123456789012/jobs", false},
      {"s3://My-Bucket/x", false},
      {"s3://my-bucket/a b", false},
      {"hunter2", false},
      {"42", false},
      {"example.com", false},
      {"s3://my-bucket/" + std::string(2049 - 15, 'k'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_resource_reference(c.value), c.reference) << c.value;
  // The trimmed text is stored, not the raw value.
  EXPECT_EQ(env_var_reference("B", "  s3://my-bucket/x ").value, "s3://my-bucket/x");
  // Any other value is withheld, so a password in an environment variable does not end up in the
  // record.
  EXPECT_EQ(env_var_reference("P", "hunter2").value, std::nullopt);
}

TEST(MappingTexts, SentencesByCodeNeverByAServiceMessage) {
  const std::string signed_out = "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
  // The error code and kind are weighed before the message. The throttled call and the refused
  // credentials endpoint both mention sign-in matters, yet get the general sentence. Wording
  // counts for the unknown code "Weird", where "not authorized" leads to the permission sentence.
  // A missing bucket has a fixed sentence without the action, and NoSuchEntity gets the general
  // one rather than "not found". In no row does the service's own message appear in the result.
  const struct {
    std::exception_ptr error;
    std::string action, sentence;
  } cases[] = {
      {service_error("ExpiredTokenException"), "list SNS subscriptions", signed_out},
      {std::make_exception_ptr(aws::AwsError(aws::AwsErrorKind::Credentials, "The SSO session has expired")), "x",
       signed_out},
      // A throttled call whose message names an SSO role is no sign-in problem.
      {service_error("ThrottlingException", "Rate exceeded for AWSReservedSSO_Admin"), "list EventBridge rules",
       "Could not list EventBridge rules. Check the profile and its permissions."},
      {std::make_exception_ptr(aws::AwsError(aws::AwsErrorKind::DispatchFailure, "credentials endpoint refused")), "x",
       "Could not x. Check the profile and its permissions."},
      {service_error("AccessDenied"), "read the bucket location", "AWS profile lacks permission to read the bucket location."},
      {service_error("AuthorizationError"), "read the SNS topic", "AWS profile lacks permission to read the SNS topic."},
      {service_error("Weird", "User x is not authorized to perform y"), "a", "AWS profile lacks permission to a."},
      {service_error("NoSuchBucket"), "read the bucket notification configuration",
       "The bucket does not exist or is not visible to this profile."},
      {service_error("AWS.SimpleQueueService.NonExistentQueue"), "find the SQS queue",
       "Could not find the SQS queue: the resource was not found."},
      {service_error("ResourceNotFoundException"), "read the Lambda function",
       "Could not read the Lambda function: the resource was not found."},
      {service_error("NoSuchEntity"), "read a managed policy", "Could not read a managed policy. Check the profile and its permissions."},
      {std::make_exception_ptr(aws::AwsError(aws::AwsErrorKind::TimedOut, "request has timed out")), "b",
       "Could not b. Check the profile and its permissions."},
  };
  // The action is placed in the middle of a sentence, so callers pass a lower-case verb phrase
  // without a full stop.
  for (const auto& c : cases) EXPECT_EQ(error_text(c.action, c.error), c.sentence);
}

}  // namespace mapping_rules_test
