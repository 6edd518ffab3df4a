#include "aws/protocol/xml_json.hpp"

#include <set>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::aws {

namespace {

Json convert(const pugi::xml_node& element, std::size_t depth) {
  if (depth > json::kMaxDepth) {
    throw AwsError(AwsErrorKind::Response,
                   "unreadable XML answer: elements nest deeper than " + std::to_string(json::kMaxDepth));
  }
  bool any_child = false;
  bool all_list_items = true;
  for (auto child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    any_child = true;
    std::string_view name = child.name();
    if (name != "member" && name != "item") all_list_items = false;
  }
  if (!any_child) {
    std::string text;
    for (auto child : element.children()) {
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
  Json obj = Json::object();
  std::set<std::string> repeated;
  for (auto child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    Json value = convert(child, depth + 1);
    auto it = obj.find(name);
    if (it == obj.end()) {
      obj[name] = std::move(value);
    } else {
      // A repeated element (a flattened list): collect into an array.
      if (repeated.insert(name).second) {
        Json first = std::move(*it);
        *it = Json::array();
        it->push_back(std::move(first));
      }
      it->push_back(std::move(value));
    }
  }
  return obj;
}

}  // namespace

Json xml_to_json(const pugi::xml_node& element) { return convert(element, 1); }

pugi::xml_document parse_xml(std::string_view text) {
  pugi::xml_document doc;
  auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) throw AwsError(AwsErrorKind::Response, std::string("unreadable XML answer: ") + result.description());
  return doc;
}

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
