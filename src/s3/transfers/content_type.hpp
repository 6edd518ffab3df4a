// The content type of an object from its key or a file name: the extension of the last
// segment (empty and "." segments skipped; none for "..", for a segment without "." or whose
// only "." comes first), looked up in the table ignoring case; "application/octet-stream"
// where there is none.
#pragma once

#include <string>
#include <string_view>

namespace calderix::s3 {

std::string guess_content_type(std::string_view key);

}  // namespace calderix::s3
