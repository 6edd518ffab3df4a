// The event mappings against the fake AWS endpoint's mappings world (tests/fakes/aws/services/
// mappings_world.mjs): a bucket notifying a topic of 250 subscriptions, a queue with two Lambda
// consumers, a function and EventBridge rules; one description per target kind; the profile
// accounts with a probe that never answers.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "s3/mappings/bucket_mappings.hpp"
#include "s3/mappings/mapping_target.hpp"
#include "aws/aws_test_support.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/run_task.hpp"

namespace mappings_itest {

using namespace calderix;
using namespace calderix::testing;
using namespace calderix::s3::mappings;

namespace {

const std::string kDev = "111111111111";
const std::string kOps = "222222222222";
const std::string kIngest = "arn:aws:sqs:eu-west-1:111111111111:ingest";
const std::string kThumbnail = "arn:aws:lambda:eu-west-1:111111111111:function:thumbnail";
const std::string kResults = "arn:aws:sqs:eu-west-1:111111111111:results";
const std::string kDlq = "arn:aws:sqs:eu-west-1:111111111111:dlq";

std::string keys(const std::string& profile, const std::string& key) { return static_keys(profile, key, "fake-secret-key"); }

// The feature's options with an HTTP client of the tests' own transfer pool.
MappingOptions options(std::chrono::milliseconds probe_limit = std::chrono::seconds(8)) {
  MappingOptions o;
  o.base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
  o.timers.probe_limit = probe_limit;
  return o;
}

class Mappings : public FakeAwsSuite<Mappings> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    write("");
  }
  void TearDown() override { forget_aws_profiles(); }

  // The world's profiles, and more sections when a test needs them.
  void write(const std::string& extra_config, const std::string& extra_credentials = "") {
    use_aws_profiles(home,
                     "[profile dev]\nregion = eu-west-1\n[profile Dev2]\nregion = eu-west-1\n[profile ops]\n"
                     "region = us-west-2\n[profile bad name]\nregion = eu-west-1\n" + extra_config,
                     keys("dev", "AKIDMAPDEV") + keys("Dev2", "AKIDMAPDEV2") + keys("ops", "AKIDMAPOPS") +
                         keys("bad name", "AKIDMAPDEV") + extra_credentials,
                     fake().url());
  }

  std::size_t count(const std::string& operation) {
    std::size_t n = 0;
    for (const Json& r : fake().requests()) n += r["operation"] == operation;
    return n;
  }

  BucketMappings mappings(ProfileAccountCache& cache, const std::string& profile, const std::string& bucket,
                          bool refresh = false) {
    return run_task(get_s3_bucket_mappings(cache, profile, bucket, refresh));
  }

  TempHome home;
};

std::vector<std::string> names(const Route& via) {
  std::vector<std::string> out;
  for (const MappingNode& n : via) out.push_back(n.name);
  return out;
}

}  // namespace

TEST_F(Mappings, AccountsOfTheLocalProfilesAreProbedOnceAndKept) {
  ProfileAccountCache cache(options());
  const AccountProfiles first = run_task(cache.resolve(false));
  EXPECT_EQ(first, (AccountProfiles{{kDev, {"Dev2", "dev"}}, {kOps, {"ops"}}}));
  EXPECT_EQ(count("GetCallerIdentity"), 3u);  // "bad name" is never probed

  write("[profile late]\nregion = eu-west-1\n", keys("late", "AKIDMAPOPS"));
  EXPECT_EQ(run_task(cache.resolve(false)), first);
  EXPECT_EQ(count("GetCallerIdentity"), 3u);
  EXPECT_EQ(run_task(cache.resolve(true)).at(kOps), (std::vector<std::string>{"late", "ops"}));
}

TEST_F(Mappings, AProbeThatNeverAnswersIsLeftOutAtTheLimit) {
  write("[profile hang]\nregion = eu-west-1\n", keys("hang", "AKIDMAPHANG"));
  ProfileAccountCache cache(options(std::chrono::milliseconds(3000)));
  const AccountProfiles accounts = run_task(cache.resolve(false));
  EXPECT_EQ(accounts, (AccountProfiles{{kDev, {"Dev2", "dev"}}, {kOps, {"ops"}}}));
}

TEST_F(Mappings, NoProfilesGiveAnEmptyMapThatIsKept) {
  use_aws_profiles(home, "", "", fake().url());
  ProfileAccountCache cache(options());
  EXPECT_TRUE(run_task(cache.resolve(false)).empty());
  write("");
  EXPECT_TRUE(run_task(cache.resolve(false)).empty());
  EXPECT_EQ(count("GetCallerIdentity"), 0u);
}

TEST_F(Mappings, RegionFallsBackToTheProfileThenUsEast1) {
  write("[profile bare]\n", keys("bare", "AKIDMAPDEV"));
  ::setenv("AWS_REGION", "ap-south-1", 1);
  const aws::ConfigLoader base = aws::new_config_loader();
  EXPECT_EQ(run_task(load_sdk_config_with_fallback_region(base, "ops", std::nullopt)).region, "us-west-2");
  EXPECT_EQ(run_task(load_sdk_config_with_fallback_region(base, "ops", std::string("eu-north-1"))).region, "eu-north-1");
  EXPECT_EQ(run_task(load_sdk_config_with_fallback_region(base, "bare", std::nullopt)).region, "us-east-1");
  ::unsetenv("AWS_REGION");
}

TEST_F(Mappings, EveryRouteOfTheBucketInOrder) {
  ProfileAccountCache cache(options());
  const BucketMappings m = mappings(cache, "  dev ", "media-bucket");
  EXPECT_EQ(m.profile, "dev");
  EXPECT_EQ(m.region, "eu-west-1");
  EXPECT_EQ(m.account, kDev);
  EXPECT_TRUE(m.eventBridgeEnabled);
  ASSERT_EQ(m.mappings.size(), 208u);
  for (std::size_t i = 0; i < m.mappings.size(); ++i) EXPECT_EQ(m.mappings[i].id, "m" + std::to_string(i + 1));

  // The topic: its first 200 subscriptions, each narrowed by its filter.
  const BucketMapping& raw = m.mappings[0];
  EXPECT_EQ(raw.prefix, "images/thumbs/");
  EXPECT_EQ(names(raw.via), (std::vector<std::string>{"s3://media-bucket/images/thumbs/", "uploads", "ingest", "loader"}));
  EXPECT_EQ(raw.via[1].detail, "sqs subscription \u00b7 raw delivery \u00b7 filter policy");
  EXPECT_EQ(raw.via[3].detail, "Batch size 10");
  EXPECT_EQ(m.mappings[1].via[3].name, "auditor");
  EXPECT_EQ(m.mappings[1].via[3].state, "Disabled");
  EXPECT_EQ(m.mappings[1].via[3].detail, std::nullopt);
  EXPECT_EQ(m.mappings[1].targetArn, "arn:aws:lambda:eu-west-1:111111111111:function:auditor");
  const BucketMapping& pending = m.mappings[2];
  EXPECT_EQ(pending.via.back().name, "email endpoint (hidden)");
  EXPECT_EQ(pending.via.back().detail, "Pending confirmation");
  EXPECT_EQ(pending.targetArn, "");
  EXPECT_EQ(m.mappings[3].via.back().name, "https://hooks.example.com");
  const BucketMapping& attributes = m.mappings[4];
  EXPECT_FALSE(attributes.filterInterpreted);
  EXPECT_EQ(attributes.prefix, "images/");
  EXPECT_EQ(attributes.via.back().name, "resize");
  EXPECT_EQ(m.mappings[5].via.back().name, "https://h5.example.com");
  EXPECT_EQ(m.mappings[199].via.back().name, "https://h199.example.com");
  EXPECT_EQ(count("ListSubscriptionsByTopic"), 2u);
  EXPECT_EQ(count("GetSubscriptionAttributes"), 199u);  // not the pending one

  // A topic no local profile reaches ends at the topic, unread.
  const BucketMapping& foreign = m.mappings[200];
  EXPECT_EQ(foreign.via.back().detail, "Account 333333333333 \u2014 no local profile");
  // The queue goes on to its two consumers; the function ends at itself.
  EXPECT_EQ(m.mappings[201].suffix, ".csv");
  EXPECT_EQ(names(m.mappings[201].via), (std::vector<std::string>{"s3://media-bucket/*.csv", "ingest", "loader"}));
  EXPECT_EQ(m.mappings[202].events, std::vector<std::string>{"s3:ObjectCreated:Put"});
  EXPECT_EQ(m.mappings[203].targetArn, kThumbnail);
  EXPECT_EQ(m.mappings[203].events, std::vector<std::string>{"s3:ObjectRemoved:*"});

  // EventBridge: the matching rules in listing order, a disabled one too.
  const BucketMapping& upload = m.mappings[204];
  EXPECT_EQ(upload.source, "eventbridge");
  EXPECT_EQ(upload.prefix, "raw/");
  EXPECT_EQ(upload.events, std::vector<std::string>{"Object Created"});
  EXPECT_EQ(names(upload.via), (std::vector<std::string>{"s3://media-bucket/raw/", "on-upload", "thumbnail"}));
  EXPECT_EQ(upload.via[1].state, "ENABLED");
  EXPECT_EQ(upload.via[1].detail, "Default bus");
  EXPECT_EQ(m.mappings[205].via.back().kind, "stepfunctions");
  const BucketMapping& any = m.mappings[206];
  EXPECT_EQ(any.via.back().state, "DISABLED");
  EXPECT_EQ(any.via.back().detail, "Default bus \u00b7 any bucket");
  EXPECT_EQ(any.notes, std::vector<std::string>{"Rule matches S3 events from every bucket."});
  EXPECT_EQ(any.targetArn, "arn:aws:events:eu-west-1:111111111111:rule/any-bucket");
  EXPECT_EQ(m.mappings[207].via.back().name, "broken-targets");

  EXPECT_EQ(m.warnings,
            (std::vector<std::string>{
                "uploads \u2192 " + kIngest + ": the subscription filter excludes every key this notification sends.",
                "broken-targets: AWS profile lacks permission to list the rule's targets."}));
}

TEST_F(Mappings, ARefusedRuleListingIsAWarning) {
  fake().fault({{"kind", "accessDenied"}, {"service", "events"}, {"operation", "ListRules"}});
  ProfileAccountCache cache(options());
  const BucketMappings m = mappings(cache, "dev", "media-bucket");
  EXPECT_EQ(m.mappings.size(), 204u);
  EXPECT_EQ(m.warnings.back(), "AWS profile lacks permission to list EventBridge rules.");
}

TEST_F(Mappings, ABucketWithoutNotificationsAndTheRefusals) {
  ProfileAccountCache cache(options());
  const BucketMappings plain = mappings(cache, "dev", "plain-bucket");
  EXPECT_EQ(plain.region, "us-east-1");
  EXPECT_FALSE(plain.eventBridgeEnabled);
  EXPECT_TRUE(plain.mappings.empty() && plain.warnings.empty());
  EXPECT_EQ(count("ListRules"), 0u);

  const struct {
    std::string profile, bucket, sentence;
  } refusals[] = {
      {std::string(129, 'p'), "media-bucket", "Select a valid AWS profile first."},
      {"my profile", "Media-Bucket", "Select a valid AWS profile first."},
      {"dev", "Media-Bucket", "Enter a valid S3 bucket name."},
      {"dev", "missing-bucket", "Could not read the bucket location. Check the profile and its permissions."},
  };
  for (const auto& r : refusals) {
    try {
      mappings(cache, r.profile, r.bucket);
      ADD_FAILURE() << r.bucket;
    } catch (const UserError& e) {
      EXPECT_EQ(std::string(e.what()), r.sentence);
    }
  }
  fake().fault({{"kind", "accessDenied"}, {"service", "s3"}});
  try {
    mappings(cache, "dev", "media-bucket");
    ADD_FAILURE();
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), "AWS profile lacks permission to read the bucket location.");
  }
}

TEST_F(Mappings, OneDescriptionPerTargetKind) {
  ProfileAccountCache cache(options());
  const MappingTarget fn = run_task(describe_mapping_target(cache, "ops", kThumbnail));
  EXPECT_EQ(fn.profile, "Dev2");  // ops does not reach the account; its first profile does
  EXPECT_EQ(fn.description, "Makes thumbnails");
  const std::vector<TargetProperty> fn_properties{
      {"Runtime", "nodejs20.x", false},     {"Handler", "index.handler", true},
      {"Memory", "512 MB", false},          {"Timeout", "30 s", false},
      {"Last modified", "2026-03-01T10:00:00.000+0000", true}, {"State", "Active", false},
      {"Execution role", "arn:aws:iam::111111111111:role/service/thumb-role", true}};
  EXPECT_EQ(fn.properties, fn_properties);
  std::vector<std::string> links;
  for (const TargetLink& l : fn.links) links.push_back(l.relation + " " + l.service + " " + l.name + " | " + l.detail.value_or(""));
  EXPECT_EQ(links, (std::vector<std::string>{
                       "invokedBy kinesis clicks | Event source mapping \u00b7 batch size 100",
                       "deadLetter sqs dlq | Dead-letter queue for async invokes",
                       "sendsTo sns done | On success destination",
                       "deadLetter sqs dlq | On failure destination",
                       "sendsTo sqs results | Referenced by OUT_QUEUE",
                       "sendsTo sns * | sns:Publish \u00b7 via Publish",
                       "sendsTo s3 media-bucket/out/* | s3:PutObject \u00b7 via inline-put",
                       "sendsTo sqs results | sqs:SendMessage, sqs:SendMessageBatch \u00b7 via SendResults, inline-put"}));
  EXPECT_EQ(fn.envVars, (std::vector<EnvVarReference>{{"BUCKET", std::string("s3://media-bucket/out")},
                                                      {"DB_PASSWORD", std::nullopt},
                                                      {"OUT_QUEUE", kResults},
                                                      {"QUEUE_URL", std::string("https://sqs.eu-west-1.amazonaws.com/111111111111/results")}}));
  EXPECT_EQ(fn.warnings, std::vector<std::string>{"AWS profile lacks permission to read a managed policy."});
  EXPECT_EQ(codec::write(fn).dump().find("hunter2"), std::string::npos);

  const MappingTarget queue = run_task(describe_mapping_target(cache, "dev", kIngest));
  const std::vector<TargetProperty> queue_properties{
      {"Visible", "7", false},     {"In flight", "2", false},        {"Delayed", "\u2014", false},
      {"Visibility timeout", "60 s", false}, {"Retention", "345600 s", false}, {"FIFO", "No", false},
      {"Max receive count", "5", false}};
  EXPECT_EQ(queue.properties, queue_properties);
  ASSERT_EQ(queue.links.size(), 3u);
  EXPECT_EQ(queue.links[0], (TargetLink{"deadLetter", "sqs", "dlq", kDlq, std::nullopt, std::string("After 5 receives")}));
  EXPECT_EQ(queue.links[1].name, "loader");
  EXPECT_EQ(queue.links[2].detail, std::nullopt);

  const MappingTarget topic =
      run_task(describe_mapping_target(cache, "dev", "arn:aws:sns:eu-west-1:111111111111:uploads"));
  EXPECT_EQ(topic.description, "Uploads");
  ASSERT_EQ(topic.links.size(), 200u);
  EXPECT_EQ(topic.links[0].detail, "key prefix images/thumbs/ \u00b7 raw delivery");
  EXPECT_EQ(topic.links[1], (TargetLink{"subscription", "email", "email endpoint (hidden)", std::nullopt,
                                        std::string("PendingConfirmation"), std::string("No filter")}));
  EXPECT_EQ(topic.links[3].detail,
            "Filter policy applies to message attributes; S3 event notifications carry none, so this subscription may "
            "receive nothing.");

  const MappingTarget rule =
      run_task(describe_mapping_target(cache, "dev", "arn:aws:events:eu-west-1:111111111111:rule/on-upload"));
  EXPECT_EQ(rule.properties[0], (TargetProperty{"Event bus", "default", true}));
  EXPECT_EQ(rule.properties[1], (TargetProperty{"State", "ENABLED", false}));
  ASSERT_EQ(rule.links.size(), 2u);
  EXPECT_EQ(rule.links[1].detail, "Target t2");
}

TEST_F(Mappings, DescriptionRefusals) {
  ProfileAccountCache cache(options());
  const struct {
    std::string profile, arn, sentence;
  } cases[] = {
      {"my profile", kIngest, "Select a valid AWS profile first."},
      {"dev", "nope", "Enter a valid AWS ARN."},
      {"dev", "arn:aws:s3:::media-bucket", "Only Lambda, SQS, SNS and EventBridge rule targets can be described."},
      {"dev", "arn:aws:sns::111111111111:uploads", "The ARN must include a region and a 12-digit account id."},
      {"dev", "arn:aws:events:eu-west-1:111111111111:event-bus/x", "Only EventBridge rule ARNs can be described."},
      {"dev", "arn:aws:sqs:eu-west-1:999999999999:q", "No local AWS profile signs in to account 999999999999."},
      {"dev", "arn:aws:lambda:eu-west-1:111111111111:function:nothing",
       "Could not read the Lambda function: the resource was not found."},
  };
  for (const auto& c : cases) {
    try {
      run_task(describe_mapping_target(cache, c.profile, c.arn));
      ADD_FAILURE() << c.arn;
    } catch (const UserError& e) {
      EXPECT_EQ(std::string(e.what()), c.sentence) << c.arn;
    }
  }
  const MappingTarget image =
      run_task(describe_mapping_target(cache, "dev", "arn:aws:lambda:eu-west-1:111111111111:function:image-fn"));
  EXPECT_EQ(image.properties[0].value, "Container image");
  EXPECT_TRUE(image.links.empty());
  EXPECT_TRUE(image.warnings.empty());
}

TEST_F(Mappings, TheCommandsThroughTheDispatcher) {
  CommandHarness commands;
  const Json m = commands.ok("get_s3_bucket_mappings", {{"profile", "dev"}, {"bucket", "plain-bucket"}, {"refresh", nullptr}});
  EXPECT_EQ(m.dump(), R"({"bucket":"plain-bucket","profile":"dev","region":"us-east-1","account":"111111111111",)"
                      R"("eventBridgeEnabled":false,"mappings":[],"warnings":[]})");
  EXPECT_EQ(commands.refused("describe_mapping_target", {{"profile", "dev"}, {"arn", "x"}}), "Enter a valid AWS ARN.");
}

}  // namespace mappings_itest
