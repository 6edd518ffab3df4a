// Reading AWS XML answers as JSON.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix::aws {

// See xml_to_json_text in client.hpp for the rules. Elements nested deeper than 128 are
// refused (AwsError kind Response), as every reader of outside input refuses them.
Json xml_to_json(const pugi::xml_node& element);

// Parses a document; throws AwsError kind Response when it is not well-formed XML.
pugi::xml_document parse_xml(std::string_view text);
// As parse_xml, but the document's text lives in `text` itself (no copy): text must outlive
// the document and is changed by the parse.
pugi::xml_document parse_xml_in_place(std::string& text);

}  // namespace calderix::aws
