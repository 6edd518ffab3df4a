// Building requests and reading answers for each AWS protocol.
#pragma once

#include <optional>
#include <string>

#include "aws/aws_error.hpp"
#include "aws/http/http_types.hpp"
#include "aws/services.hpp"
#include "core/json/json.hpp"

namespace calderix::aws {

// Query and EC2 form fields of a parameter document (see client.hpp).
QueryParams flatten_query_params(const Json& params, bool ec2);
std::string form_encode(const QueryParams& fields);

// The request body and headers of an RPC call (query, EC2, JSON protocols).
void build_rpc_request(HttpRequest& request, const ServiceInfo& service, std::string_view operation, const Json& params);

// The result document of a successful RPC answer. An answer whose root element does not name
// the operation ("<DescribeInstancesResponse>"), or that nests deeper than 128, is unreadable
// (AwsError kind Response). The body is parsed where it lies and released with the tree.
Json parse_rpc_result(const ServiceInfo& service, std::string_view operation, HttpResponse response);

// A JSON answer body (an empty one is an empty object), read with the nesting limit of every
// reader of outside input; unreadable: AwsError kind Response.
Json read_json_answer(std::string_view body, int status);

// The error an answer carries, or none when it is a success. Looks at the status, the
// x-amzn-errortype and x-amzn-query-error headers and the body of each protocol; an S3 answer
// of status 200 with an <Error> body (check_200_body) is an error too. The error keeps the
// answer's headers (AwsError::response_header).
std::optional<AwsError> response_error(Protocol protocol, const HttpResponse& response, bool check_200_body = false);

// The request id of an answer: x-amzn-requestid, x-amz-request-id or x-amzn-request-id.
std::string response_request_id(const Headers& headers);

}  // namespace calderix::aws
