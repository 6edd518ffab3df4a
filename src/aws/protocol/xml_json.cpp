#include "aws/protocol/xml_json.hpp"

#include <set>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"

namespace calderix::aws {

Json xml_to_json(const pugi::xml_node& element) {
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
      if (child.type() == pugi::node_element) arr.push_back(xml_to_json(child));
    }
    return arr;
  }
  Json obj = Json::object();
  std::set<std::string> repeated;
  for (auto child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    Json value = xml_to_json(child);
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

pugi::xml_document parse_xml(std::string_view text) {
  pugi::xml_document doc;
  auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) throw AwsError(AwsErrorKind::Response, std::string("unreadable XML answer: ") + result.description());
  return doc;
}

Json xml_to_json_text(std::string_view xml) {
  auto doc = parse_xml(xml);
  return xml_to_json(doc.document_element());
}

}  // namespace calderix::aws
