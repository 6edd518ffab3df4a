/*
 * Follows a DynamoDB read through its pure steps, with no service behind it. A table description
 * is turned into keys and indexes, a request is checked against them, the checked form is built
 * into service parameters, and an answer is converted into the page the user sees. Error texts are
 * tested on their own. Most cases are tables of input text and expected output, compared as exact
 * strings, so wording and member order are part of what is pinned.
 */
#include "dynamodb/read_request.hpp"

#include <gtest/gtest.h>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/json/json_reader.hpp"
#include "dynamodb/dynamodb_texts.hpp"
#include "aws/aws_error.hpp"

namespace read_request_test {

using namespace calderix;
using namespace calderix::dynamodb;

namespace {

// The fixture for the request checks. The table has a string partition key and a number sort key,
// the local index sorts by the string `t`, and the global index has no sort key. Those differences
// are what let one request pass on an index and fail on the table, or the reverse.
TableDetail orders() {
  Json answer = Json::parse(R"({"Table":{"TableName":"orders","TableStatus":"ACTIVE",
    "KeySchema":[{"AttributeName":"pk","KeyType":"HASH"},{"AttributeName":"sk","KeyType":"RANGE"}],
    "AttributeDefinitions":[{"AttributeName":"pk","AttributeType":"S"},{"AttributeName":"sk","AttributeType":"N"},
                            {"AttributeName":"g","AttributeType":"S"},{"AttributeName":"t","AttributeType":"S"}],
    "LocalSecondaryIndexes":[{"IndexName":"local","KeySchema":[{"AttributeName":"pk","KeyType":"HASH"},{"AttributeName":"t","KeyType":"RANGE"}]}],
    "GlobalSecondaryIndexes":[{"IndexName":"global","KeySchema":[{"AttributeName":"g","KeyType":"HASH"}]}]}})");
  return table_detail_of(answer, "orders");
}

// The sentence the checks give, or "ok".
std::string check(const std::string& request_text) {
  // Only `UserError` is turned into text. An exception of another type leaves the helper and fails
  // the test, so it can't pass for a refusal.
  try {
    validate_read_request(codec::read<ReadRequest>(Json::parse(request_text)), orders());
    return "ok";
  } catch (const UserError& e) {
    return e.what();
  }
}

}  // namespace

TEST(DynamoTableDetail, KeysAndIndexesFromTheDescription) {
  // The description lists the local index first, but the result puts the global one first. Fields
  // missing from the answer, such as the ARN and the item count, are written as null.
  EXPECT_EQ(codec::write(orders()).dump(),
            R"({"name":"orders","status":"ACTIVE","arn":null,"itemCount":null,"sizeBytes":null,)"
            R"("partitionKey":{"name":"pk","kind":"S"},"sortKey":{"name":"sk","kind":"N"},"indexes":[)"
            R"({"name":"global","kind":"global","partitionKey":{"name":"g","kind":"S"},"sortKey":null},)"
            R"({"name":"local","kind":"local","partitionKey":{"name":"pk","kind":"S"},"sortKey":{"name":"t","kind":"S"}}]})");
  struct Case {
    std::string answer, text;
  };
  // Each answer goes one step further than the one before: no table, no key schema, a key with no
  // attribute definition. In the last the table's own key is complete, but an index key `x` has no
  // definition, and that refuses the whole description.
  for (const auto& c : std::vector<Case>{
           {"{}", "Table details are unavailable."},
           {R"({"Table":{}})", "Table partition key is unavailable."},
           {R"({"Table":{"KeySchema":[{"AttributeName":"pk","KeyType":"HASH"}]}})", "Table key type is unavailable."},
           {R"({"Table":{"KeySchema":[{"AttributeName":"pk","KeyType":"HASH"}],"AttributeDefinitions":[{"AttributeName":"pk","AttributeType":"S"}],
                "GlobalSecondaryIndexes":[{"KeySchema":[{"AttributeName":"x","KeyType":"HASH"}]}]}})",
            "Table key type is unavailable."},
       }) {
    try {
      table_detail_of(Json::parse(c.answer), "t");
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.answer;
    } catch (const UserError& e) {
      EXPECT_EQ(e.what(), c.text) << c.answer;
    }
  }
  // Shows what is let through: an unknown type letter is kept, a missing status becomes `unknown`,
  // a missing index name becomes empty, and the requested name is used with its spaces.
  Json bare = Json::parse(R"({"Table":{"KeySchema":[{"AttributeName":"pk","KeyType":"HASH"}],"AttributeDefinitions":[{"AttributeName":"pk","AttributeType":"Z"}],
                              "GlobalSecondaryIndexes":[{"KeySchema":[{"AttributeName":"pk","KeyType":"HASH"}]}]}})");
  TableDetail d = table_detail_of(bare, " t ");
  EXPECT_EQ(d.name, " t ");
  EXPECT_EQ(d.status, "unknown");
  EXPECT_EQ(d.partition_key.kind, "Z");
  EXPECT_EQ(d.indexes.at(0).name, "");
}

// Each case adds one detail to a short base request and names the sentence expected. When a
// request breaks several rules, the sentence depends on which check runs first, so moving a check
// can change the result here.
TEST(DynamoReadRequest, ChecksInOrder) {
  // Lacks a key on purpose: cases add `key` below when they need the complete one, or a broken one
  // of their own.
  const std::string get = R"("table":"orders","operation":"get")";
  const std::string key = R"("key":{"pk":{"S":"a"},"sk":{"N":"1"}})";
  // This key fits the table and the local index, which share `pk`. With the global index it is
  // refused, because that one is partitioned by `g`.
  const std::string q = R"("table":"orders","operation":"query","key":{"pk":{"S":"a"}})";
  const std::string scan = R"("table":"orders","operation":"scan")";
  struct Case {
    std::string request, text;
  };
  // Limits are accepted from 1 to 1000 inclusive. `#pk` is refused for a query, which adds that
  // name itself, but is free in a scan. For a get, one attribute fails the count with the sentence
  // on exact key attributes; `pk` with `x` has the right count and so gets as far as the missing
  // sort key. Conditions and operations are matched in exact case, so `EQ` and `Get` are refused.
  for (const auto& c : std::vector<Case>{
           {"{" + scan + R"(,"limit":0})", "Page limit must be 1–1000."},
           {"{" + scan + R"(,"limit":1001})", "Page limit must be 1–1000."},
           {"{" + scan + R"(,"limit":1000})", "ok"},
           {"{" + get + "," + key + R"(,"filterExpression":"  "})", "Filter expression cannot be blank."},
           {"{" + scan + R"(,"projectionExpression":" "})", "Projection expression cannot be blank."},
           {"{" + q + R"(,"expressionNames":{"#pk":"x"}})", "#pk and #sk are reserved for key conditions."},
           {"{" + scan + R"(,"expressionNames":{"#pk":"x"}})", "ok"},
           {"{" + scan + R"(,"expressionNames":{"pk":"x"}})", "Expression names must map #tokens to attribute names."},
           {"{" + scan + R"(,"expressionNames":{"#":"x"}})", "ok"},
           {"{" + scan + R"(,"expressionNames":{"#a":""}})", "Expression names must map #tokens to attribute names."},
           {"{" + q + R"(,"expressionValues":{":sk_end":{"S":"x"}}})", ":pk, :sk, and :sk_end are reserved for key conditions."},
           {"{" + scan + R"(,"expressionValues":{"v":{"S":"x"}}})", "Expression values must use :tokens."},
           {"{" + scan + R"(,"expressionValues":{":v":{"N":"x"}}})", "Number attribute is invalid."},
           {"{" + scan + R"(,"index":"nope"})", "Selected index is unavailable."},
           {"{" + scan + R"(,"index":"global","consistentRead":true})", "Global secondary indexes do not support strong consistency."},
           {"{" + scan + R"(,"index":"local","consistentRead":true})", "ok"},
           {"{" + get + "," + key + R"(,"index":"local"})", "Get item accepts only the complete table key."},
           {"{" + get + "," + key + R"(,"expressionNames":{"#a":"b"}})", "Get item accepts only the complete table key."},
           {"{" + get + "," + key + R"(,"expressionNames":{"#a":"b"},"projectionExpression":"#a"})", "ok"},
           {"{" + get + R"(})", "Enter the complete item key."},
           {"{" + get + R"(,"key":{"pk":{"S":"a"}}})", "Enter exactly the table key attributes."},
           {"{" + get + R"(,"key":{"pk":{"S":"a"},"x":{"N":"1"}}})", "Sort key is required."},
           {"{" + get + R"(,"key":{"pk":{"N":"1"},"sk":{"N":"1"}}})", "pk must be a S value."},
           {"{" + get + R"(,"key":{"pk":{"S":""},"sk":{"N":"1"}}})", "pk cannot be empty."},
           {"{" + get + R"(,"key":{"pk":{"S":"a","N":"1"},"sk":{"N":"1"}}})", "Attribute must have exactly one DynamoDB type."},
           {"{" + scan + R"(,"scanForward":false})", "Scan cannot use key conditions or sort order."},
           {R"({"table":"orders","operation":"query"})", "Enter a partition key to query."},
           {R"({"table":"orders","operation":"query","key":{"pk":{"S":"a"},"sk":{"N":"1"}}})", "Query requires one partition key."},
           {R"({"table":"orders","operation":"query","key":{"x":{"S":"a"}}})", "Partition key is required."},
           {"{" + q + R"(,"index":"global"})", "Partition key is required."},
           {"{" + q + R"(,"sortCondition":"EQ","sortValue":{"N":"1"}})", "Unsupported sort key condition."},
           {"{" + q + R"(,"sortCondition":"eq"})", "Sort key value is required."},
           {"{" + q + R"(,"sortCondition":"between","sortValue":{"N":"1"}})", "Second sort key value is required."},
           {"{" + q + R"(,"sortCondition":"gt","sortValue":{"N":"1"},"sortValueEnd":{"N":"2"}})", "Second sort key value requires Between."},
           {"{" + q + R"(,"sortCondition":"begins_with","sortValue":{"N":"1"}})", "Begins with requires a string or binary sort key."},
           {"{" + q + R"(,"index":"local","sortCondition":"begins_with","sortValue":{"S":"1"}})", "ok"},
           {R"({"table":"orders","operation":"query","index":"global","key":{"g":{"S":"a"}},"sortCondition":"eq","sortValue":{"S":"x"}})",
            "Selected table or index has no sort key."},
           {"{" + q + R"(,"sortValue":{"N":"1"}})", "Select a sort key condition."},
           {R"({"table":"orders","operation":"Get"})", "Choose Get, Query, or Scan."},
           {"{" + scan + R"(,"exclusiveStartKey":{}})", "Page cursor is invalid."},
           {"{" + scan + R"(,"exclusiveStartKey":{"pk":{"M":{}}}})", "Page cursor must contain scalar keys."},
           {"{" + scan + R"(,"exclusiveStartKey":{"pk":{"B":"%%"}}})", "Binary attribute must be base64."},
       }) {
    // The request is printed on a mismatch, since many cases share the same sentence.
    EXPECT_EQ(check(c.request), c.text) << c.request;
  }
}

// These refusals come from the reader, before the request checks run: a misspelled member is an
// error, not an ignored extra, and a fractional limit is not rounded.
TEST(DynamoReadRequest, TheReaderRefusesUnknownKeysAndFractions) {
  EXPECT_THROW(codec::read<ReadRequest>(Json::parse(R"({"table":"t","operation":"scan","limt":5})")), codec::Refusal);
  EXPECT_THROW(codec::read<ReadRequest>(Json::parse(R"({"table":"t","operation":"scan","limit":1.5})")), codec::Refusal);
  // A request may also be given as an array of values by position, with null for each optional
  // field left out.
  EXPECT_NO_THROW(codec::read<ReadRequest>(Json::parse(
      R"(["t","scan",null,null,null,null,null,null,null,null,null,null,5,null,null])")));
}

TEST(DynamoReadRequest, TheQueryKeyCondition) {
  const TableDetail t = orders();
  // Goes straight from the parsed request to the parameters, so these cases pin the exact text
  // that is built.
  auto params = [&](const std::string& text) {
    return build_item_request(codec::read<ReadRequest>(Json::parse(text)), t).params;
  };
  // On the local index `#sk` must stand for `t`, not for the table's `sk`. The caller's names and
  // values come first and the key's own are added after them, which is why a query may not define
  // `#pk` or `:sk` itself.
  Json p = params(R"({"table":"orders","operation":"query","index":"local","key":{"pk":{"S":"a"}},
                      "sortCondition":"begins_with","sortValue":{"S":"x"},"expressionNames":{"#n":"note"},"filterExpression":"#n <> :z",
                      "expressionValues":{":z":{"S":"q"}}})");
  // No limit was given, so 50 is sent. There is no `ConsistentRead`, because the request didn't
  // mention it.
  EXPECT_EQ(p.dump(),
            R"x({"TableName":"orders","IndexName":"local","FilterExpression":"#n <> :z","KeyConditionExpression":"#pk = :pk AND begins_with(#sk, :sk)",)x"
            R"("ExpressionAttributeNames":{"#n":"note","#pk":"pk","#sk":"t"},"ExpressionAttributeValues":{":z":{"S":"q"},":pk":{"S":"a"},":sk":{"S":"x"}},)"
            R"("Limit":50,"ReturnConsumedCapacity":"TOTAL"})");
  const std::string between =
      R"({"table":"orders","operation":"query","key":{"pk":{"S":"a"}},"sortCondition":"between","sortValue":{"N":"1"},"sortValueEnd":{"N":"9"}})";
  const Json between_params = params(between);
  // A range needs a second placeholder, `:sk_end`, next to the usual `:sk`.
  EXPECT_EQ(between_params["KeyConditionExpression"], "#pk = :pk AND #sk BETWEEN :sk AND :sk_end");
  // An empty map of names is left out altogether, while an explicit false for `consistentRead` is
  // sent. Being absent and being false are thus kept apart.
  EXPECT_EQ(params(R"({"table":"orders","operation":"scan","expressionNames":{},"consistentRead":false})").dump(),
            R"({"TableName":"orders","Limit":50,"ConsistentRead":false,"ReturnConsumedCapacity":"TOTAL"})");
}

TEST(DynamoErrorText, SignInAndRefusalByCodeOnly) {
  // The profile is ` p ` with its spaces, so the expected sentences show that the name is put in
  // as given.
  auto text = [](std::string code, std::string message, std::string_view action) {
    return dynamodb_error_text(" p ", action,
                               std::make_exception_ptr(aws::AwsError(aws::AwsErrorKind::Service, message, code, 400)));
  };
  // The service's own words say what is wrong with the filter; its "token" is no sign-in.
  EXPECT_EQ(text("ValidationException", "Invalid FilterExpression: Syntax error; token: \"==\", near: \"status ==\"", actions::kScan),
            "AWS refused the request to scan DynamoDB table: Invalid FilterExpression: Syntax error; token: \"==\", "
            "near: \"status ==\"");
  // The message contains `sso` and `token`, but only as part of a table name. The choice goes by
  // the error code, so the general describe sentence is given and the service's message is left
  // out.
  EXPECT_EQ(text("ResourceNotFoundException", "Requested resource not found: Table: sso-token-archive not found",
                 actions::kDescribeTable),
            "Could not describe DynamoDB table with AWS profile ' p '. Check the table, region, and permissions.");
  // Here the message names an SSO role, yet the code means missing permission, so the text speaks
  // of permissions and not of signing in again.
  EXPECT_EQ(text("AccessDeniedException", "assumed-role/AWSReservedSSO_Dev/jo is not authorized", actions::kQuery),
            "AWS profile ' p ' cannot query DynamoDB table. Check its DynamoDB read permissions.");
  // This code does mean that the credentials are no longer accepted, and it is the one case here
  // that leads to the sign-in command.
  EXPECT_EQ(text("ExpiredTokenException", "The security token included in the request is expired", actions::kGetItem),
            "AWS profile ' p ' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws "
            "sso login --profile  p `, then try again.");
}

// The page written from an answer as the reader parsed it, each item converted where it stands:
// every kind of typed value, maps and lists inside each other with their members put in byte
// order, sets and numbers kept as their text, unknown or ill-formed values as null, a name
// repeated keeping its first value, and an item of many attributes given in descending order.
TEST(DynamoItemsPage, AnswersBecomeThePageInOneConversion) {
  // Pairs of a value as the service sends it and as the page must show it. In the nested map `z`
  // and `a` come out as `a`, `z`, and the second `a` is dropped. In the nested list the unknown
  // type and the bare 5 become null in place, so the other elements keep their positions. A value
  // with two types, none, or the wrong JSON kind becomes null as a whole.
  const struct {
    const char* sent;
    const char* page;
  } values[] = {
      {R"({"S":"text with \"quotes\" and caf\u00e9"})", R"({"S":"text with \"quotes\" and café"})"},
      {R"({"S":""})", R"({"S":""})"},
      {R"({"N":"007"})", R"({"N":"007"})"},
      {R"({"N":"-1.50e+3"})", R"({"N":"-1.50e+3"})"},
      {R"({"N":"123456789012345678901234567890.000000001"})", R"({"N":"123456789012345678901234567890.000000001"})"},
      {R"({"B":"aGk="})", R"({"B":"aGk="})"},
      {R"({"SS":["b","a","b"]})", R"({"SS":["b","a","b"]})"},
      {R"({"NS":["10","9.5","-0"]})", R"({"NS":["10","9.5","-0"]})"},
      {R"({"BS":["AA==","/w=="]})", R"({"BS":["AA==","/w=="]})"},
      {R"({"BOOL":false})", R"({"BOOL":false})"},
      {R"({"NULL":true})", R"({"NULL":true})"},
      {R"({"M":{}})", R"({"M":{}})"},
      {R"({"L":[]})", R"({"L":[]})"},
      {R"({"M":{"z":{"N":"1"},"a":{"M":{"y":{"S":"y"},"b":{"L":[{"M":{"q":{"NULL":true},"p":{"BS":[]}}}]}}},"a":{"S":"later"}}})",
       R"({"M":{"a":{"M":{"b":{"L":[{"M":{"p":{"BS":[]},"q":{"NULL":true}}}]},"y":{"S":"y"}}},"z":{"N":"1"}}})"},
      {R"({"L":[{"S":"x"},{"L":[{"N":"1"},{"M":{"b":{"S":"b"},"a":{"S":"a"}}}]},{"FUTURE":"x"},5]})",
       R"({"L":[{"S":"x"},{"L":[{"N":"1"},{"M":{"a":{"S":"a"},"b":{"S":"b"}}}]},null,null]})"},
      {R"({"FUTURE":"x"})", "null"},
      {R"({"S":"a","N":"1"})", "null"},
      {R"({})", "null"},
      {R"("S")", "null"},
      {R"({"S":5})", "null"},
      {R"({"N":1})", "null"},
      {R"({"SS":"a"})", "null"},
      {R"({"M":[]})", "null"},
      {R"({"L":{}})", "null"},
      {R"({"BOOL":"true"})", "null"},
      {R"({"NULL":null})", "null"},
  };
  // One item holds every value, under names in descending order; a second holds 300 numbers.
  const std::size_t n = std::size(values);
  // Two letters from the index, so 0 gives `attraa`, 25 gives `attraz` and 26 would give `attrba`.
  // Byte order of the names is therefore the order of the indexes.
  auto name = [](std::size_t i) { return std::string("attr") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26); };
  std::string sent_item = "{", page_item = "{";
  // The condition compares before it decrements, so the body sees n-1 down to 0 and the unsigned
  // index is never used below zero. The first attribute written is the last of the table, which is
  // why that one goes without a comma.
  for (std::size_t i = n; i-- > 0;) sent_item += (i + 1 == n ? "\"" : ",\"") + name(i) + "\":" + values[i].sent;
  // The same attributes in ascending order, as the page must have them after sorting.
  for (std::size_t i = 0; i < n; ++i) page_item += (i ? ",\"" : "\"") + name(i) + "\":" + values[i].page;
  sent_item += "}";
  page_item += "}";
  std::string sent_wide = "{", page_wide = "{";
  // Adding 1000 gives every name four digits, `w1000` to `w1299`, so byte order and number order
  // agree. With bare numbers `w10` would sort before `w9`, and the expected text below would be
  // wrong.
  for (int i = 299; i >= 0; --i) sent_wide += (i == 299 ? "\"w" : ",\"w") + std::to_string(1000 + i) + "\":{\"N\":\"" + std::to_string(i) + "\"}";
  for (int i = 0; i < 300; ++i) page_wide += (i ? ",\"w" : "\"w") + std::to_string(1000 + i) + "\":{\"N\":\"" + std::to_string(i) + "\"}";
  sent_wide += "}";
  page_wide += "}";

  // The last two items are an empty object and an array, and both appear in the page as an empty
  // object, so the number of items still matches the count. The cursor is sent with `sk` first and
  // is expected with `pk` first, because its members are sorted too.
  const std::string answer = R"({"Items":[)" + sent_item + "," + sent_wide + R"(,{},[1]],"Count":4,"ScannedCount":9,)" +
                             R"("LastEvaluatedKey":{"sk":{"N":"2"},"pk":{"S":"k"}},"ConsumedCapacity":{"CapacityUnits":1.5}})";
  // Both operations answer in the same form and must give the same page.
  for (const char* operation : {"Scan", "Query"}) {
    EXPECT_EQ(items_page_json(items_page(operation, json::parse(answer))).dump(),
              R"({"items":[)" + page_item + "," + page_wide +
                  R"(,{},{}],"count":4,"scannedCount":9,"consumedCapacity":1.5,"nextKey":{"pk":{"S":"k"},"sk":{"N":"2"}}})")
        << operation;
  }
  // A get answer has no counts of its own, so a found item is reported as 1 returned and 1
  // scanned. Capacity is null when the answer doesn't state it.
  EXPECT_EQ(items_page_json(items_page("GetItem", json::parse(R"({"Item":)" + sent_item + "}"))).dump(),
            R"({"items":[)" + page_item + R"(],"count":1,"scannedCount":1,"consumedCapacity":null,"nextKey":null})");
  // No `Item` means that nothing was found, and the page is empty with zero counts.
  EXPECT_EQ(items_page_json(items_page("GetItem", json::parse("{}"))).dump(),
            R"({"items":[],"count":0,"scannedCount":0,"consumedCapacity":null,"nextKey":null})");
  // An empty cursor object is turned into null. A caller that pages until the cursor is null would
  // otherwise go on with a key that has no attributes.
  EXPECT_EQ(items_page_json(items_page("Scan", json::parse(R"({"Items":[],"Count":0,"LastEvaluatedKey":{}})"))).dump(),
            R"({"items":[],"count":0,"scannedCount":0,"consumedCapacity":null,"nextKey":null})");
}

}  // namespace read_request_test
