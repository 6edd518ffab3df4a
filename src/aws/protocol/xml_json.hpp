// Reading AWS XML answers as JSON.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix::aws {

// See xml_to_json_text in client.hpp for the rules.
Json xml_to_json(const pugi::xml_node& element);

// Parses a document; throws AwsError kind Response when it is not well-formed XML.
pugi::xml_document parse_xml(std::string_view text);

}  // namespace calderix::aws
