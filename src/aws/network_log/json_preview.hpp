// The network log's view of a JSON body, read and written in one go: the document with every
// secret masked, members sorted by key, two spaces to a level. The text is the same, byte for
// byte, as parsing the body into nlohmann::json, masking it with redact_json and writing it
// with dump(2): nlohmann's rules hold (the last of repeated keys wins, "-0" is 0, a number too
// large for 64 bits is a double written as dump writes one, a leading byte-order mark is
// skipped), without a document of nodes and allocations per value in between.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

// None when the text is not exactly one JSON value (white space around it allowed), nests
// deeper than json::kMaxDepth, or holds a number too large for a double.
std::optional<std::string> masked_json_preview(std::string_view text);

}  // namespace calderix::aws
