/*
 * Checks the steps that turn an outgoing request into a log entry, first one by one and then
 * joined in capture_request. The signing scope gives service and region, and the target header or
 * an Action parameter gives the operation. The hiding rule uses host, scope and target to decide
 * whether a body may be kept. That decision is also passed out through the hidden argument, since
 * the answer must follow it. The last test covers the codes by which an answer counts as a
 * refusal.
 */
#include <gtest/gtest.h>

#include "aws/network_log/body_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "aws/network_log/refusal_check.hpp"
#include "aws/network_log/request_capture.hpp"

namespace calderix::aws {
namespace {

const std::string kAuth =
    "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240101/eu-west-1/ec2/aws4_request, SignedHeaders=host, Signature=ab";

TEST(RequestCapture, SigningScope) {
  // Either argument may be missing. The scope is key id, date, region, service and a closing
  // aws4_request; a credential without that closing part gives no scope, and in a query the %2F
  // separators are decoded first.
  struct Case {
    std::optional<std::string> authorization;
    std::optional<std::string> query;
    std::optional<std::pair<std::string, std::string>> scope;  // service, region
  } cases[] = {
      {kAuth, std::nullopt, std::pair{"ec2", "eu-west-1"}},
      {"AWS4-HMAC-SHA256 Credential=A/d/us-east-1/s3/aws4_request", std::nullopt, std::pair{"s3", "us-east-1"}},
      {std::nullopt, "X-Amz-Algorithm=x&X-Amz-Credential=AKID%2F20240101%2Fus-west-2%2Fs3%2Faws4_request&X-Amz-Date=1",
       std::pair{"s3", "us-west-2"}},
      {"Bearer token", std::nullopt, std::nullopt},
      {"AWS4-HMAC-SHA256 Credential=A/d/us-east-1/s3", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = signing_scope(c.authorization ? &*c.authorization : nullptr,
                             c.query ? std::optional<std::string_view>(*c.query) : std::nullopt);
    ASSERT_EQ(got.has_value(), c.scope.has_value()) << c.authorization.value_or("") << c.query.value_or("");
    if (got) {
      EXPECT_EQ(got->service, c.scope->first);
      EXPECT_EQ(got->region, c.scope->second);
    }
  }
}

TEST(RequestCapture, FormParams) {
  EXPECT_EQ(find_form_param("Action=DescribeInstances&Version=2016-11-15", "Action"), "DescribeInstances");
  // The name must match exactly, case included, and a part without = is passed over. %2F becomes a
  // slash while %20 stays as written.
  EXPECT_EQ(find_form_param("flag&action=x&Action=a%2Fb%20", "Action"), "a/b%20");
  EXPECT_EQ(find_form_param("Actions=x", "Action"), std::nullopt);
}

TEST(RequestCapture, Operation) {
  // The operation comes from the target header, after its dot if it has one, or from an Action
  // parameter in the query or body. A body is searched only when the content type is a form, with
  // or without a charset, and a value that is not valid UTF-8 gives no operation.
  struct Case {
    Headers headers;
    std::string body;
    std::optional<std::string> query;
    std::optional<std::string> operation;
  } cases[] = {
      {{{"X-Amz-Target", "AmazonSSM.DescribeInstanceInformation"}}, "{}", std::nullopt, "DescribeInstanceInformation"},
      {{{"x-amz-target", "NoDots"}}, "", std::nullopt, "NoDots"},
      {{}, "", "Action=DescribeInstances&Version=2016-11-15", "DescribeInstances"},
      {{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}, "Action=AssumeRole&Version=2011-06-15",
       std::nullopt, "AssumeRole"},
      {{{"Content-Type", "application/json"}}, "Action=AssumeRole", std::nullopt, std::nullopt},
      {{{"Content-Type", "application/x-www-form-urlencoded"}}, "Action=\xFF", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    HttpRequest r;
    r.headers = c.headers;
    r.body = c.body;
    EXPECT_EQ(request_operation(r, c.query ? std::optional<std::string_view>(*c.query) : std::nullopt), c.operation)
        << c.body << c.query.value_or("");
  }
}

TEST(RequestCapture, AttemptNumbers) {
  // Any order, blanks and a leading plus are accepted, but the number must be complete and fit 32
  // bits: 4294967295 is the largest, and one more gives nothing.
  struct Case {
    const char* value;
    std::optional<std::uint32_t> attempt;
  } cases[] = {{"attempt=1; max=3", 1u},       {" max=3 ;attempt=+2", 2u}, {"attempt=4294967295", 4294967295u},
               {"attempt=4294967296", std::nullopt}, {"attempt=", std::nullopt}, {"attempt=+", std::nullopt},
               {"attempt=1x", std::nullopt},  {"max=3", std::nullopt},    {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(attempt_number(c.value), c.attempt) << c.value;
}

TEST(RequestCapture, HidingRule) {
  const SigningScope sts{"sts", "us-east-1"}, ec2{"ec2", "us-east-1"};
  const std::string secrets_target = "secretsmanager.GetSecretValue", kms_target = "TrentService.Decrypt",
                    ssm_target = "AmazonSSM.GetParameter";
  // The note names the signing service when there is a scope and the host otherwise, in its
  // original spelling. Hosts match without regard to case (KMS.) while services do not (STS). The
  // secretsmanager and Decrypt targets hide a body even behind a local host signed for ec2.
  struct Case {
    const char* host;
    std::optional<SigningScope> scope;
    const std::string* target;
    std::optional<std::string> note;
  } cases[] = {
      {"KMS.us-east-1.amazonaws.com", std::nullopt, nullptr,
       "Hidden: KMS.us-east-1.amazonaws.com may carry credentials or secret values"},
      {"169.254.169.254", std::nullopt, nullptr, "Hidden: 169.254.169.254 may carry credentials or secret values"},
      {"127.0.0.1:9000", sts, nullptr, "Hidden: sts may carry credentials or secret values"},
      {"127.0.0.1:9000", ec2, &secrets_target, "Hidden: ec2 may carry credentials or secret values"},
      {"127.0.0.1:9000", ec2, &kms_target, "Hidden: ec2 may carry credentials or secret values"},
      {"portal.sso.eu-west-1.amazonaws.com", std::nullopt, nullptr,
       "Hidden: portal.sso.eu-west-1.amazonaws.com may carry credentials or secret values"},
      {"ssm.us-east-1.amazonaws.com", ec2, &ssm_target, std::nullopt},
      {"ec2.us-east-1.amazonaws.com", SigningScope{"STS", "x"}, nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hidden_note(c.host, c.scope, c.target), c.note) << c.host;
}

TEST(RequestCapture, EntryOfASignedQueryRequest) {
  HttpRequest r;
  r.method = "POST";
  r.scheme = "http";
  r.host = "127.0.0.1";
  r.port = 9000;
  r.path = "/";
  // Both values are masked, and the entry's url has to be built from the masked query, or they
  // would reappear there.
  r.query = {{"Password", "pw"}, {"X-Amz-Credential", "AKID/20240101/eu-west-1/ec2/aws4_request"}};
  r.body = "Action=DescribeInstances&Version=2016-11-15";
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
               {"Authorization", kAuth},
               {"amz-sdk-request", "attempt=2; max=3"},
               {"amz-sdk-invocation-id", "inv-1"}};
  std::optional<std::string> hidden;
  NetworkLogEntry e = capture_request(r, hidden);
  const std::string M(kMask);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(e.host, "127.0.0.1:9000");
  EXPECT_EQ(e.path, "/");
  EXPECT_EQ(e.query, "Password=" + M + "&X-Amz-Credential=" + M);
  EXPECT_EQ(e.url, "http://127.0.0.1:9000/?" + *e.query);
  // The local host says nothing about the service, so service and region come from the credential
  // scope.
  EXPECT_EQ(e.service, "ec2");
  EXPECT_EQ(e.region, "eu-west-1");
  EXPECT_EQ(e.operation, "DescribeInstances");
  EXPECT_EQ(e.attempt, 2u);
  EXPECT_EQ(e.invocationId, "inv-1");
  EXPECT_EQ(e.requestBody, r.body);
  EXPECT_EQ(e.requestSize, r.body.size());
  EXPECT_EQ(e.state, "pending");
  ASSERT_EQ(e.requestHeaders.size(), 4u);
  EXPECT_EQ(e.requestHeaders[0].first, "content-type");
  // The header itself stays in the list, but the key id in its value does not.
  EXPECT_EQ(e.requestHeaders[1].second.find("AKIDEXAMPLE"), std::string::npos);
}

TEST(RequestCapture, BodiesOfHiddenAndStreamedRequests) {
  std::optional<std::string> hidden;
  HttpRequest sts;
  sts.host = "sts.amazonaws.com";
  sts.body = "Action=AssumeRole";
  auto e = capture_request(sts, hidden);
  EXPECT_FALSE(e.requestBody);
  EXPECT_EQ(e.requestBodyNote, "Hidden: sts.amazonaws.com may carry credentials or secret values");
  // hidden carries the same text onwards, so that the answer to this request is withheld too.
  EXPECT_EQ(hidden, e.requestBodyNote);

  HttpRequest metadata;
  metadata.host = "169.254.169.254";
  e = capture_request(metadata, hidden);
  EXPECT_FALSE(e.requestBodyNote);  // no body: no note, yet the answer stays hidden
  EXPECT_TRUE(hidden);

  HttpRequest upload;
  upload.host = "s3.amazonaws.com";
  upload.stream = std::make_shared<BodySource>();
  // 1536 / 1024 is 1.5; when no length is known the note leaves the size out.
  upload.stream->length = 1536;
  e = capture_request(upload, hidden);
  EXPECT_EQ(e.requestBodyNote, "Streamed body, 1.5 KB");
  upload.stream->length.reset();
  EXPECT_EQ(capture_request(upload, hidden).requestBodyNote, "Streamed body");

  // A large body held in memory (an upload part of text) is kept only as far as an answer would be.
  HttpRequest part;
  part.host = "s3.amazonaws.com";
  part.body = std::string(5u << 20, 'a');
  e = capture_request(part, hidden);
  ASSERT_TRUE(e.requestBody);
  // Only 65536 of the 5242880 bytes are kept, while requestSize still reports them all.
  EXPECT_EQ(e.requestBody->size(), kBodyCaptureLimit);
  EXPECT_EQ(e.requestBodyNote, "Showing the first 64.0 KB of 5.0 MB");
  EXPECT_EQ(e.requestSize, 5u << 20);
}

TEST(RefusalCheck, CodesFromHeaderAndBody) {
  // Whatever stands up to a # or from a colon on is cut away, and so are blanks around the code.
  EXPECT_EQ(errortype_code("AccessDeniedException:http://internal.amazon.com/coral/x/"), "AccessDeniedException");
  EXPECT_EQ(errortype_code("com.amazon#UnauthorizedException "), "UnauthorizedException");
  EXPECT_TRUE(is_refusal_code("NotAuthorized"));
  EXPECT_FALSE(is_refusal_code("accessdenied"));
  EXPECT_FALSE(may_be_refusal(402));
  EXPECT_TRUE(may_be_refusal(401));

  // Only a value in a code field counts, so the bare word AccessDenied after another code is
  // ignored. A prefix up to # is cut off, and 5000 blanks push the last code past the searched 4
  // KiB.
  struct Case {
    std::string body;
    std::optional<std::string> code;
  } cases[] = {
      {"<Error><Code>AccessDenied</Code></Error>", "AccessDenied"},
      {R"({"__type": "com.amazonaws.x#AccessDeniedException", "message": "no"})", "AccessDeniedException"},
      {R"({"code": "ForbiddenException"})", "ForbiddenException"},
      {"<Code>Throttling</Code> AccessDenied", std::nullopt},
      {std::string(5000, ' ') + "<Code>AccessDenied</Code>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_refusal_code(c.body), c.code) << c.body.substr(0, 60);
}

}  // namespace
}  // namespace calderix::aws
