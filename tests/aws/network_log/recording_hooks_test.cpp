// The recording client driven the way the transport drives it: request built, response head,
// body pieces, end (or a drop, or a connection failure), on a clock that moves when told.
#include <gtest/gtest.h>

#include "aws/network_log/log_masking.hpp"
#include "aws/network_log/recording_hooks.hpp"
#include "core/json/json.hpp"

namespace calderix::aws {
namespace {

// Holds everything one test needs. hooks stays last: members are initialised in declaration order,
// and its initialiser reads log, denied and clock. The callback captures its own copy of the
// denied pointer, so reported refusals land in the vector the tests read.
struct Recording {
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000))};
  std::shared_ptr<NetworkLog> log = std::make_shared<NetworkLog>();
  std::shared_ptr<std::vector<DeniedRequest>> denied = std::make_shared<std::vector<DeniedRequest>>();
  RecordingHooks hooks{log, [d = denied](const DeniedRequest& r) { d->push_back(r); }, clock};

  // The service and region sit in the credential scope of the Authorization header, where
  // recording reads them; the operation is the part of X-Amz-Target after the dot. The profile is
  // found only in context.
  static HttpRequest signed_request(std::string service = "logs", std::string target = "Logs_20140328.DescribeLogGroups") {
    HttpRequest r;
    r.method = "POST";
    r.host = service + ".eu-west-1.amazonaws.com";
    r.body = "{}";
    r.context = {"work", "eu-west-1"};
    r.headers = {{"Authorization", "AWS4-HMAC-SHA256 Credential=AKID/20240101/eu-west-1/" + service +
                                       "/aws4_request, SignedHeaders=host, Signature=ab"},
                 {"X-Amz-Target", target},
                 {"Content-Type", "application/x-amz-json-1.1"}};
    return r;
  }

  // One whole attempt: head, body in pieces of `piece` bytes, then the end.
  void answer(const HttpRequest& request, int status, Headers headers, const std::string& body,
              std::size_t piece = 1000) {
    auto attempt = hooks.request_built(request);
    // These 12 ms become ttfbMs, and with the 8 ms before done they make a durationMs of 20.
    clock.advance(std::chrono::milliseconds(12));
    attempt->response_head(status, headers);
    // A small piece size splits the text at awkward places; an empty body sends no piece at all.
    for (std::size_t i = 0; i < body.size(); i += piece) attempt->body_chunk(std::string_view(body).substr(i, piece));
    clock.advance(std::chrono::milliseconds(8));
    attempt->done(true);
  }

  // Needs at least one recorded entry, because back() on an empty page is undefined. Entries come
  // in id order, so the last is the newest, and it is returned as a copy that later events do not
  // change.
  NetworkLogEntry newest() const {
    auto page = log->page(0);
    return *log->find(page["entries"].back()["id"].get<std::uint64_t>());
  }
};

TEST(RecordingHooks, RecordsAnAttemptFromRequestToBodyEnd) {
  Recording rec;
  const std::string body = R"({"logGroups": [], "credentials": {"token": "t"}})";
  rec.answer(Recording::signed_request(), 200,
             {{"Content-Type", "application/x-amz-json-1.1"}, {"x-amzn-RequestId", "rid-1"}, {"Set-Cookie", "s"}}, body, 7);
  NetworkLogEntry e = rec.newest();
  EXPECT_EQ(e.id, 1u);
  EXPECT_EQ(e.rev, 3u);  // captured, head, body end
  EXPECT_EQ(e.startedAt, 1700000000000u);
  EXPECT_EQ(e.service, "logs");
  EXPECT_EQ(e.operation, "DescribeLogGroups");
  EXPECT_EQ(e.requestBody, "{}");
  EXPECT_EQ(e.status, 200);
  EXPECT_EQ(e.state, "done");
  EXPECT_EQ(e.requestId, "rid-1");
  EXPECT_EQ(e.ttfbMs, 12.0);
  EXPECT_EQ(e.durationMs, 20.0);
  // Counts the bytes received, not the text that is kept after formatting.
  EXPECT_EQ(e.responseSize, body.size());
  // The kept JSON is indented with its keys sorted, and the whole credentials object gives way to
  // the mask, not just its token.
  EXPECT_EQ(e.responseBody, "{\n  \"credentials\": \"" + std::string(kMask) + "\",\n  \"logGroups\": []\n}");
  EXPECT_FALSE(e.responseBodyNote);
  ASSERT_EQ(e.responseHeaders.size(), 3u);
  // Header names are lowercased and stay in the order received.
  EXPECT_EQ(e.responseHeaders[2], (std::pair<std::string, std::string>{"set-cookie", std::string(kMask)}));
  EXPECT_TRUE(rec.denied->empty());
}

TEST(RecordingHooks, BodyEndsAndFailures) {
  Recording rec;
  const std::string big(100000, 'x');

  // A body the caller stopped reading halfway, with an error status.
  auto attempt = rec.hooks.request_built(Recording::signed_request());
  attempt->response_head(500, {{"content-type", "text/plain"}});
  attempt->body_chunk("half of it");
  attempt->done(false);
  EXPECT_EQ(rec.newest().state, "error");
  EXPECT_EQ(rec.newest().responseBody, "half of it");
  EXPECT_EQ(rec.newest().responseBodyNote, "Body was not fully read by the caller");

  // An empty body: no text, no note, size 0.
  rec.answer(Recording::signed_request(), 204, {}, "");
  EXPECT_EQ(rec.newest().state, "done");
  EXPECT_FALSE(rec.newest().responseBody);
  EXPECT_FALSE(rec.newest().responseBodyNote);
  EXPECT_EQ(rec.newest().responseSize, 0u);

  // Only 64 KiB is kept of a long body; the rest is counted.
  rec.answer(Recording::signed_request(), 200, {}, big, 30000);
  // The pieces are 30000 bytes, so the third is cut after 5536 bytes to reach 65536. The note
  // divides by 1024: 100000 / 1024 is 97.66, shown as 97.7 KB.
  EXPECT_EQ(rec.newest().responseBody->size(), 65536u);
  EXPECT_EQ(rec.newest().responseSize, 100000u);
  EXPECT_EQ(rec.newest().responseBodyNote, "Showing the first 64.0 KB of 97.7 KB");

  // A credential-bearing call: neither body kept.
  rec.answer(Recording::signed_request("sts", "x"), 200, {}, "<Credentials>...</Credentials>");
  EXPECT_FALSE(rec.newest().responseBody);
  EXPECT_EQ(rec.newest().responseBodyNote, "Hidden: sts may carry credentials or secret values");

  // A connection failure: the text without secrets, both times set.
  attempt = rec.hooks.request_built(Recording::signed_request());
  rec.clock.advance(std::chrono::milliseconds(5));
  attempt->failed("io error: could not connect, token=abc123");
  // Letting go of the attempt after failed must leave the recorded error as it is.
  attempt.reset();
  NetworkLogEntry failed = rec.newest();
  EXPECT_EQ(failed.state, "error");
  EXPECT_EQ(failed.ttfbMs, 5.0);
  EXPECT_EQ(failed.durationMs, 5.0);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->find("abc123"), std::string::npos);
  EXPECT_NE(failed.error->find("could not connect"), std::string::npos);

  // An attempt dropped before any answer stays pending.
  rec.hooks.request_built(Recording::signed_request()).reset();
  EXPECT_EQ(rec.newest().state, "pending");
}

TEST(RecordingHooks, RefusalsAreReportedWithTheRequestsOwnContext) {
  // Statuses 400, 401 and 403 can be refusals, 402 cannot. An error type header settles the matter
  // by itself; only without one is the body searched, and then only its first 4096 bytes, so 4096
  // blanks push the code out of reach.
  struct Case {
    std::string name;
    int status;
    Headers headers;
    std::string body;
    bool reported;
  } cases[] = {
      {"header code", 403, {{"x-amzn-errortype", "AccessDeniedException:http://internal.amazon.com/coral/x/"}},
       R"({"message": "no"})", true},
      {"header code outside the list, body not searched", 403, {{"X-Amzn-ErrorType", "ThrottlingException:"}},
       R"({"__type": "x#AccessDeniedException"})", false},
      {"xml body", 403, {}, "<Response><Errors><Error><Code>UnauthorizedOperation</Code></Error></Errors></Response>",
       true},
      {"json body, 400", 400, {}, R"({"__type": "com.amazonaws.x#AccessDeniedException", "message": "no"})", true},
      {"json body, 401", 401, {}, R"({"code": "NotAuthorized"})", true},
      {"402 left alone", 402, {}, "<Code>AccessDenied</Code>", false},
      {"other error", 400, {}, "<Code>ValidationError</Code>", false},
      {"refusal code past the first 4 KiB", 403, {}, std::string(4096, ' ') + "<Code>AccessDenied</Code>", false},
  };
  for (const auto& c : cases) {
    // A new recording per case, so denied counts that case alone.
    Recording rec;
    // Three-byte pieces split tags and codes between calls, so a code is found only if the pieces
    // are joined first.
    rec.answer(Recording::signed_request("ec2", "x.StopInstances"), c.status, c.headers, c.body, 3);
    ASSERT_EQ(rec.denied->size(), c.reported ? 1u : 0u) << c.name;
    if (c.reported) {
      const DeniedRequest& d = rec.denied->front();
      EXPECT_EQ(d.service, "ec2") << c.name;
      EXPECT_EQ(d.operation, "StopInstances") << c.name;
      EXPECT_EQ(d.context.profile, "work") << c.name;
      EXPECT_EQ(d.context.region, "eu-west-1") << c.name;
    }
  }
}

TEST(RecordingHooks, RefusalsAreSeenWithRecordingOffAndWhenTheBodyIsDropped) {
  Recording rec;
  // With a limit of 0 nothing is logged, but the answer is still checked for a refusal.
  rec.log->set_limit(0);
  const std::string xml = "<Error><Code>AccessDenied</Code></Error>";
  rec.answer(Recording::signed_request("s3"), 403, {}, xml);
  EXPECT_EQ(rec.denied->size(), 1u);
  EXPECT_TRUE(rec.log->page(0)["entries"].empty());
  EXPECT_EQ(rec.log->page(0)["rev"], 0u);  // no id or revision used
  EXPECT_EQ(rec.log->page(0)["oldestId"], 1u);

  // The caller drops the body unread: the transport may not even say so.
  auto attempt = rec.hooks.request_built(Recording::signed_request("s3"));
  attempt->response_head(403, {});
  attempt->body_chunk(xml);
  // Neither done nor failed was called, so the report must not depend on either of them.
  attempt.reset();
  EXPECT_EQ(rec.denied->size(), 2u);

  // A bearer-token call has no signing service and is never reported.
  HttpRequest bearer = Recording::signed_request();
  // Replacing the headers removes the credential scope and the target, so the service is unknown;
  // the same refusal body leaves the count at 2.
  bearer.headers = {{"Authorization", "Bearer abc"}};
  rec.answer(bearer, 403, {}, xml);
  EXPECT_EQ(rec.denied->size(), 2u);

  // A connection failure is never a refusal.
  attempt = rec.hooks.request_built(Recording::signed_request("s3"));
  // No response head arrived, so there is no status to judge.
  attempt->failed("io error");
  attempt.reset();
  EXPECT_EQ(rec.denied->size(), 2u);
}

}  // namespace
}  // namespace calderix::aws
