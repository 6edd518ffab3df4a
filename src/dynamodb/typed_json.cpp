#include "dynamodb/typed_json.hpp"

#include <algorithm>
#include <charconv>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/base64.hpp"

namespace calderix::dynamodb {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void refuse(const char* sentence) { throw UserError(sentence); }

const std::string& string_data(const Json& data) {
  if (!data.is_string()) refuse("Attribute value must be a string.");
  return data.get_ref<const std::string&>();
}

std::vector<std::string> set_data(const Json& data) {
  if (!data.is_array()) refuse("Attribute set must be an array.");
  return set_member_texts(data);
}

// The object's members converted one by one into a new object, in ascending byte order of their
// names; a name repeated in the text (the reader keeps each) gives one member, its first value.
// Members are taken in place and appended, never looked up by name: an object's lookup is a
// search through its members, which made an item of many attributes quadratic.
template <class Convert>
Json converted_members(const Json& object, Convert convert) {
  const auto& members = object.get_ref<const Json::object_t&>();
  std::vector<const Json::object_t::value_type*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  Json out = Json::object();
  auto& out_members = out.get_ref<Json::object_t&>();
  out_members.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || sorted[i]->first != sorted[i - 1]->first)
      out_members.emplace_back(sorted[i]->first, convert(sorted[i]->second));
  return out;
}

}  // namespace

bool is_finite_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  // The power of ten of the first significant digit, to tell an overflow from an underflow.
  long magnitude = 0;
  bool seen_point = false, seen_significant = false;
  for (; i < text.size() && (is_digit(text[i]) || (text[i] == '.' && !seen_point)); ++i) {
    if (text[i] == '.') {
      seen_point = true;
      continue;
    }
    ++digits;
    if (text[i] != '0' && !seen_significant) seen_significant = true;
    if (!seen_point && seen_significant) ++magnitude;
    if (seen_point && !seen_significant) --magnitude;
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const std::size_t exp_begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exp_digits = i;
    while (i < text.size() && is_digit(text[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exp_digits) return false;
    if (text[exp_begin] == '-') exponent = -exponent;
  }
  if (i != text.size()) return false;
  if (!seen_significant) return true;  // zero, whatever its exponent
  std::string_view number = text.substr(mantissa);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc()) return end == number.data() + number.size();
  // Out of range: too large is refused, too small to tell from zero is a number.
  return ec == std::errc::result_out_of_range && magnitude + exponent <= 0;
}

std::vector<std::string> set_member_texts(const Json& array) {
  std::vector<std::string> out;
  for (const Json& v : array) {
    if (!v.is_string()) refuse("Attribute set must contain strings.");
    out.push_back(v.get<std::string>());
  }
  return out;
}

Json dynamodb_attribute_from_json(const Json& value) {
  if (!value.is_object()) refuse("Attribute must be DynamoDB typed JSON.");
  if (value.size() != 1) refuse("Attribute must have exactly one DynamoDB type.");
  const auto first = value.begin();
  const std::string& code = first.key();
  const Json& data = first.value();
  Json out = Json::object();
  if (code == "S") {
    out[code] = string_data(data);
  } else if (code == "N") {
    if (!is_finite_decimal(string_data(data))) refuse("Number attribute is invalid.");
    out[code] = data;
  } else if (code == "B") {
    if (!decode_base64_strict(string_data(data))) refuse("Binary attribute must be base64.");
    out[code] = data;
  } else if (code == "SS") {
    out[code] = set_data(data);
  } else if (code == "NS") {
    auto texts = set_data(data);
    if (!std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return is_finite_decimal(t); })) {
      refuse("Number set is invalid.");
    }
    out[code] = std::move(texts);
  } else if (code == "BS") {
    auto texts = set_data(data);
    if (!std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return decode_base64_strict(t).has_value(); })) {
      refuse("Binary set must contain base64.");
    }
    out[code] = std::move(texts);
  } else if (code == "M") {
    if (!data.is_object()) refuse("Map attribute is invalid.");
    out[code] = dynamodb_item_from_json(data);
  } else if (code == "L") {
    if (!data.is_array()) refuse("List attribute is invalid.");
    Json list = Json::array();
    for (const Json& element : data) list.push_back(dynamodb_attribute_from_json(element));
    out[code] = std::move(list);
  } else if (code == "BOOL") {
    if (!data.is_boolean()) refuse("Boolean attribute is invalid.");
    out[code] = data;
  } else if (code == "NULL") {
    if (!(data.is_boolean() && data.get<bool>())) refuse("Null attribute is invalid.");
    out[code] = true;
  } else {
    refuse("Unsupported DynamoDB attribute type.");
  }
  return out;
}

Json dynamodb_item_from_json(const Json& object) {
  if (!object.is_object()) refuse("Attribute must be DynamoDB typed JSON.");
  return converted_members(object, dynamodb_attribute_from_json);
}

namespace {

void attribute_to_json_in_place(Json& value);

// The item's members put in ascending byte order of their names, each converted where it stands.
// Members already in that order with no name twice (most answers) stay where they are; otherwise
// they are moved into a new object in order, a name repeated in the text (the reader keeps each)
// giving one member, its first value.
void item_to_json_in_place(Json& item) {
  if (!item.is_object()) {
    item = Json::object();
    return;
  }
  // The object's members as the vector they are (the object's own [] looks a name up).
  Json::object_t::Container& members = item.get_ref<Json::object_t&>();
  bool ordered = true;
  for (std::size_t i = 1; i < members.size() && ordered; ++i) ordered = members[i - 1].first < members[i].first;
  if (!ordered) {
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    Json::object_t::Container sorted;
    sorted.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto& member = members[order[i]];
      if (i == 0 || member.first != members[order[i - 1]].first) {
        sorted.emplace_back(member.first, std::move(member.second));
      }
    }
    members.swap(sorted);
  }
  for (auto& member : members) attribute_to_json_in_place(member.second);
}

void attribute_to_json_in_place(Json& value) {
  if (!value.is_object() || value.size() != 1) {
    value = nullptr;
    return;
  }
  auto& member = *value.get_ref<Json::object_t&>().begin();
  const std::string_view code = member.first;  // compared by length first
  Json& data = member.second;
  bool known = false;
  if (code == "S" || code == "N" || code == "B") {
    known = data.is_string();
  } else if (code == "SS" || code == "NS" || code == "BS") {
    known = data.is_array();
  } else if (code == "M") {
    known = data.is_object();
    if (known) item_to_json_in_place(data);
  } else if (code == "L") {
    known = data.is_array();
    if (known) {
      for (Json& element : data.get_ref<Json::array_t&>()) attribute_to_json_in_place(element);
    }
  } else if (code == "BOOL" || code == "NULL") {
    known = data.is_boolean();
  }
  if (!known) value = nullptr;
}

}  // namespace

Json dynamodb_attribute_to_json(Json value) {
  attribute_to_json_in_place(value);
  return value;
}

Json dynamodb_item_to_json(Json item) {
  item_to_json_in_place(item);
  return item;
}

}  // namespace calderix::dynamodb
