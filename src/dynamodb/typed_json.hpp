// DynamoDB typed JSON, the form of attribute values between the pages and the program: an
// object with exactly one member named by the type code ("S", "N", "B", "SS", "NS", "BS", "M",
// "L", "NULL", "BOOL"). DynamoDB's JSON protocol carries values in the same form, so an
// attribute value here is the wire JSON, checked on the way in and put in order on the way out.
//
// Reading refuses with UserError and one sentence, checking in a fixed order: a number must be a
// finite decimal and keeps its text as sent; binary data must be standard padded Base64. The
// conversions recurse into "M" and "L" without a limit of their own: the JSON readers refuse
// nesting past 128 before a value gets here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::dynamodb {

// A finite decimal: optional sign, digits with an optional point, optional exponent; nothing
// else (no white space, hexadecimal, separators, NaN or infinity), within the double range.
bool is_finite_decimal(std::string_view text);

// The strings of a set's array, in order; "Attribute set must contain strings." otherwise.
std::vector<std::string> set_member_texts(const Json& array);

// One typed-JSON value checked and made the attribute value to send.
Json dynamodb_attribute_from_json(const Json& value);
// An object of typed-JSON values, members checked in ascending byte order of their names.
Json dynamodb_item_from_json(const Json& object);

// An attribute value of an answer as typed JSON: map members in byte order of their names; a
// type this program does not know becomes null. The value is taken: an answer's own document
// moved in is converted where it stands, its strings never copied.
Json dynamodb_attribute_to_json(Json value);
Json dynamodb_item_to_json(Json item);

}  // namespace calderix::dynamodb
