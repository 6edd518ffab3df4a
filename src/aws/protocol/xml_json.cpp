/*
 * Parses XML answers with pugixml and turns an element tree into JSON by its shape alone, with no
 * schema. The two parse functions share their options and differ in who holds the text: parse_xml
 * copies it, parse_xml_in_place works in the caller's string. convert then makes each element
 * null, text, an array or an object. Scalars therefore stay strings, attributes are dropped, and a
 * flattened list with a single entry looks like a plain value.
 */
#include "aws/protocol/xml_json.hpp"

#include <string_view>
#include <unordered_map>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::aws {

namespace {

Json convert(const pugi::xml_node& element, std::size_t depth) {
  // The starting element has depth 1, so one at exactly kMaxDepth is still accepted. Checking
  // before going down bounds the recursion.
  if (depth > json::kMaxDepth) {
    throw AwsError(AwsErrorKind::Response,
                   "unreadable XML answer: elements nest deeper than " + std::to_string(json::kMaxDepth))
        .with_fault(AwsFault::TooDeep, static_cast<std::int64_t>(json::kMaxDepth));
  }
  bool any_child = false;
  bool all_list_items = true;
  for (auto child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    any_child = true;
    std::string_view name = child.name();
    // One other name makes the whole element an object; a lone <member> still gives an array of
    // one.
    if (name != "member" && name != "item") all_list_items = false;
  }
  if (!any_child) {
    std::string text;
    for (auto child : element.children()) {
      // Text may be split between plain and CDATA nodes, so the pieces are joined.
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    }
    if (text.empty()) return nullptr;
    return text;
  }
  if (all_list_items) {
    Json arr = Json::array();
    for (auto child : element.children()) {
      if (child.type() == pugi::node_element) arr.push_back(convert(child, depth + 1));
    }
    return arr;
  }
  // Members in the order their names first appear; a name's place is found through a hash of
  // the names seen, so that many distinct names stay linear.
  Json obj = Json::object();
  auto& members = obj.get_ref<Json::object_t&>();
  struct Place {
    // An index rather than a pointer, because adding members may move the earlier ones.
    std::size_t index;
    bool repeated;
  };
  // The keys view names held by the XML tree, which outlives this map.
  std::unordered_map<std::string_view, Place> places;
  for (auto child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    Json value = convert(child, depth + 1);
    auto [place, added] = places.try_emplace(name, Place{members.size(), false});
    if (added) {
      members.emplace_back(std::string(name), std::move(value));
      continue;
    }
    // A repeated element (a flattened list): collect into an array.
    Json& member = (members.begin() + static_cast<std::ptrdiff_t>(place->second.index))->second;
    // The flag is needed because the first value may itself be an array, so its type cannot tell
    // whether it was wrapped. <A>1</A><A>2</A> ends as ["1","2"].
    if (!place->second.repeated) {
      place->second.repeated = true;
      Json first = std::move(member);
      member = Json::array();
      member.push_back(std::move(first));
    }
    member.push_back(std::move(value));
  }
  return obj;
}

}  // namespace

Json xml_to_json(const pugi::xml_node& element) { return convert(element, 1); }

pugi::xml_document parse_xml(std::string_view text) {
  pugi::xml_document doc;
  // The default options drop whitespace-only text; the extra flag keeps it where it is an
  // element's sole content, so a value of one space survives.
  auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) throw AwsError(AwsErrorKind::Response, std::string("unreadable XML answer: ") + result.description());
  return doc;
}

// The tree points into text, which must outlive the document and stay unchanged meanwhile; parsing
// overwrites its contents.
pugi::xml_document parse_xml_in_place(std::string& text) {
  pugi::xml_document doc;
  auto result = doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) throw AwsError(AwsErrorKind::Response, std::string("unreadable XML answer: ") + result.description());
  return doc;
}

Json xml_to_json_text(std::string_view xml) {
  auto doc = parse_xml(xml);
  return xml_to_json(doc.document_element());
}

}  // namespace calderix::aws
