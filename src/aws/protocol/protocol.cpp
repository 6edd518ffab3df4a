/*
 * Turns parameter documents into query, EC2 or JSON requests, and answers back into JSON or an
 * AwsError. Parameters are flattened into form fields and encoded, or dumped as JSON, before
 * build_rpc_request sets the body. On the way back response_error has to be asked first, because
 * parse_rpc_result does not judge the status; it merely records it in the errors it throws.
 * Nothing is kept between calls.
 */
#include "aws/protocol/protocol.hpp"

#include <fmt/format.h>

#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "aws/protocol/xml_json.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::aws {

namespace {

// Strings are taken raw, since dump would put quotes around them.
std::string scalar_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return v.dump();
}

// Walks the document depth first and joins the path with dots: {"Filter":[{"Name":"a"}]} becomes
// Filter.1.Name=a for EC2 and Filter.member.1.Name=a for query.
void flatten_into(const Json& value, const std::string& prefix, bool ec2, QueryParams& out) {
  // A null sends no field at all, unlike an empty string, which is sent as "Name=".
  if (value.is_null()) return;
  if (value.is_object()) {
    for (const auto& [k, v] : value.items()) flatten_into(v, prefix.empty() ? k : prefix + "." + k, ec2, out);
  } else if (value.is_array()) {
    if (value.empty()) {
      // The query form sends an empty list as a field without a value, which keeps it distinct
      // from a list left out; EC2 sends nothing.
      if (!ec2) out.emplace_back(prefix, "");
      return;
    }
    // Numbering starts at 1, and a null entry still uses up its number: ["a", null, "b"] gives the
    // numbers 1 and 3.
    size_t i = 1;
    for (const auto& v : value) {
      flatten_into(v, prefix + (ec2 ? "." : ".member.") + std::to_string(i++), ec2, out);
    }
  } else {
    out.emplace_back(prefix, scalar_text(value));
  }
}

// The error code as AWS writes it in headers and __type: "aws.protocoltests#Code:http://..."
std::string clean_code(std::string_view raw) {
  auto colon = raw.find(':');
  if (colon != std::string_view::npos) raw = raw.substr(0, colon);
  auto hash = raw.rfind('#');
  if (hash != std::string_view::npos) raw = raw.substr(hash + 1);
  return std::string(trim_ascii(raw));
}

std::string child_text(const pugi::xml_node& node, const char* name) {
  return node.child(name).text().as_string();
}

// Any status not listed gives an empty code, which response_error treats as an answer without one.
std::string default_code_for_status(int status) {
  switch (status) {
    case 301: return "PermanentRedirect";
    case 304: return "NotModified";
    case 400: return "BadRequest";
    case 403: return "Forbidden";
    case 404: return "NotFound";
    case 412: return "PreconditionFailed";
    default: return {};
  }
}

// Looks just at the start of the body, so a large successful answer is not parsed. The '>' is part
// of the comparison, which keeps "<Errors>" from matching.
bool body_is_xml_error(std::string_view body) {
  size_t i = 0;
  auto skip_ws = [&] {
    while (i < body.size() && (body[i] == ' ' || body[i] == '\n' || body[i] == '\r' || body[i] == '\t')) ++i;
  };
  skip_ws();
  // i never passes body.size(), so substr cannot throw on an empty or blank body.
  if (body.substr(i, 5) == "<?xml") {
    auto end = body.find("?>", i);
    if (end == std::string_view::npos) return false;
    i = end + 2;
    skip_ws();
  }
  return body.substr(i, 7) == "<Error>";
}

}  // namespace

QueryParams flatten_query_params(const Json& params, bool ec2) {
  QueryParams out;
  // Parameters that are not an object, null among them, give no fields.
  if (params.is_object()) flatten_into(params, "", ec2, out);
  return out;
}

std::string form_encode(const QueryParams& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    // Each pair adds at least "=", so an empty string here means the first pair.
    if (!out.empty()) out.push_back('&');
    out += percent_encode(k) + "=" + percent_encode(v);
  }
  return out;
}

void build_rpc_request(HttpRequest& request, const ServiceInfo& service, std::string_view operation, const Json& params) {
  request.method = "POST";
  switch (service.protocol) {
    case Protocol::Query:
    case Protocol::Ec2: {
      QueryParams fields;
      fields.emplace_back("Action", std::string(operation));
      fields.emplace_back("Version", std::string(service.api_version));
      auto rest = flatten_query_params(params, service.protocol == Protocol::Ec2);
      fields.insert(fields.end(), rest.begin(), rest.end());
      request.body = form_encode(fields);
      set_header(request.headers, "content-type", "application/x-www-form-urlencoded; charset=utf-8");
      break;
    }
    case Protocol::Json: {
      // A call without parameters still sends an object; dumping null would send the text "null".
      request.body = params.is_null() ? "{}" : params.dump();
      set_header(request.headers, "content-type", "application/x-amz-json-" + std::string(service.json_version));
      set_header(request.headers, "x-amz-target", std::string(service.target_prefix) + "." + std::string(operation));
      break;
    }
    default:
      // By now the method is already set to POST, so the request is not untouched when this
      // throws.
      throw AwsError(AwsErrorKind::Construction, std::string(service.id) + " takes REST requests, not " + std::string(operation));
  }
}

Json read_json_answer(std::string_view body, int status) {
  if (trim_ascii(body).empty()) return Json::object();
  try {
    return json::parse(body);
  } catch (const json::SyntaxError& e) {
    AwsError error(AwsErrorKind::Response, std::string("unreadable JSON answer: ") + e.what(), {}, status);
    // The fault lets a caller recognise this case without reading the message.
    if (e.reason == json::kTooDeepReason) error.with_fault(AwsFault::TooDeep, static_cast<std::int64_t>(json::kMaxDepth));
    throw error;
  } catch (const std::exception& e) {
    throw AwsError(AwsErrorKind::Response, std::string("unreadable JSON answer: ") + e.what(), {}, status);
  }
}

Json parse_rpc_result(const ServiceInfo& service, std::string_view operation, HttpResponse response) {
  // A JSON answer does not name its operation, so the root check below applies to XML alone.
  if (service.protocol == Protocol::Json) return read_json_answer(response.body, response.status);
  // The tree keeps its text in the body itself; both go when the JSON is made.
  auto doc = parse_xml_in_place(response.body);
  auto root = doc.document_element();
  // Any well-formed page is not an answer: the root must name the operation.
  const std::string expected = std::string(operation) + "Response";
  // A document without a root element has an empty name and fails here too.
  if (root.name() != expected) {
    throw AwsError(AwsErrorKind::Response,
                   fmt::format("the answer is a <{}> document, not <{}>", root.name(), expected), {}, response.status);
  }
  if (service.protocol == Protocol::Query) {
    std::string result_name = std::string(operation) + "Result";
    // For ListUsers the members lie in ListUsersResponse/ListUsersResult, and the caller gets what
    // is inside the inner element.
    auto result = root.child(result_name.c_str());
    if (result) {
      Json j = xml_to_json(result);
      return j.is_null() ? Json::object() : j;
    }
    Json j = xml_to_json(root);
    // Without a result element the root itself is converted, and the metadata must go or it would
    // look like a result. The null check after it turns an empty root into {}.
    if (j.is_object()) j.erase("ResponseMetadata");
    return j.is_null() ? Json::object() : j;
  }
  // There is no result wrapper to unwrap here, so everything under the root is returned, a request
  // id element included.
  Json j = xml_to_json(root);
  return j.is_null() ? Json::object() : j;
}

std::string response_request_id(const Headers& headers) {
  for (const char* name : {"x-amzn-requestid", "x-amz-request-id", "x-amzn-request-id"}) {
    if (const auto* v = find_header(headers, name)) return *v;
  }
  return {};
}

std::optional<AwsError> response_error(Protocol protocol, const HttpResponse& response, bool check_200_body) {
  // Redirects and 304 count as errors as well, not just 400 and above.
  bool error_status = response.status >= 300;
  if (!error_status && !(check_200_body && response.status == 200 && body_is_xml_error(response.body))) {
    return std::nullopt;
  }
  std::string code, message;
  std::string request_id = response_request_id(response.headers);

  if (const auto* q = find_header(response.headers, "x-amzn-query-error")) {
    // "Throttled;Sender" gives "Throttled"; without a semicolon find returns npos and the whole
    // value is taken. Being read first, this header wins over the error type header and the body.
    code = trim_ascii(std::string_view(*q).substr(0, q->find(';')));
  }
  if (code.empty()) {
    if (const auto* t = find_header(response.headers, "x-amzn-errortype")) code = clean_code(*t);
  }

  std::string_view body = response.body;
  if (!trim_ascii(body).empty()) {
    if (protocol == Protocol::Json || protocol == Protocol::RestJson) {
      // An unreadable error body must not hide the error itself: the exception is dropped and the
      // status, headers and raw body still describe the answer.
      try {
        Json j = json::parse(body);
        if (j.is_object()) {
          if (code.empty()) {
            for (const char* key : {"__type", "code", "Code"}) {
              if (j.contains(key) && j[key].is_string()) {
                code = clean_code(j[key].get<std::string>());
                break;
              }
            }
          }
          // Read even when a header has already given the code, as the headers looked at above
          // carry no message.
          for (const char* key : {"message", "Message", "errorMessage"}) {
            if (j.contains(key) && j[key].is_string()) {
              message = j[key].get<std::string>();
              break;
            }
          }
        }
      } catch (const std::exception&) {
      }
    } else {
      // load_buffer works on its own copy, which leaves the const response intact for the raw body
      // text used below.
      pugi::xml_document doc;
      if (doc.load_buffer(body.data(), body.size())) {
        auto root = doc.document_element();
        pugi::xml_node err;
        std::string_view root_name = root.name();
        if (root_name == "Error") err = root;                                // S3
        else if (root_name == "ErrorResponse") {                             // query, rest-xml
          err = root.child("Error");
          if (!err) err = root.child("Errors").child("Error");  // the form some query services answer with
        }
        else if (root_name == "Response") err = root.child("Errors").child("Error");  // EC2
        if (err) {
          if (code.empty()) code = child_text(err, "Code");
          message = child_text(err, "Message");
          // The id from the headers is kept when there is one; the body fills in just a missing
          // id, first from inside the error element and then from the root.
          if (request_id.empty()) request_id = child_text(err, "RequestId");
        }
        if (request_id.empty()) request_id = child_text(root, "RequestId");
        if (request_id.empty()) request_id = child_text(root, "RequestID");
      }
    }
  }
  // S3 answers HEAD requests without a body: the status is all there is.
  if (code.empty() && protocol == Protocol::RestXml && trim_ascii(body).empty()) code = default_code_for_status(response.status);
  // Without a code the answer was not AWS's (a proxy or load balancer page): its message, or
  // else its first line, is what a sentence can show of it.
  std::string body_line;
  // Has to run before the next line fills in a message, or the "HTTP status" text would replace
  // what the page said. With a code known, the body line stays empty.
  if (code.empty()) body_line = message.empty() ? std::string(body) : message;
  if (message.empty() && code.empty()) message = "HTTP status " + std::to_string(response.status);
  AwsError error(AwsErrorKind::Service, std::move(message), std::move(code), response.status, std::move(request_id));
  error.with_body_line(body_line).with_response_headers(response.headers);
  return error;
}

}  // namespace calderix::aws
