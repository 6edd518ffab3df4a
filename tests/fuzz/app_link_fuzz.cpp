// Links opened from other programs: any text through the URL reader and the `calderix:` link
// parser. A URL the reader accepts serialises to text that reads back to the same URL, and a
// link taken from the serialised form is the link taken from the original.
#include <cstdlib>

#include "desktop/app_links.hpp"
#include "desktop/s3_links.hpp"
#include "desktop/web_url.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix::desktop;
  const auto text = calderix::fuzzing::bytes_of(data, size);
  auto url = parse_web_url(text);
  auto link = parse_app_link(text);
  if (!url) {
    if (link) std::abort();  // a link needs a URL
    return 0;
  }
  const std::string once = url->serialize();
  auto again = parse_web_url(once);
  if (!again || again->serialize() != once) std::abort();
  if (parse_app_link(*url) != link || parse_app_link(std::string_view(once)) != link) std::abort();
  if (link) {
    if (url->scheme != "calderix") std::abort();
  } else if (url->scheme == "s3") {
    S3LinkState slot;
    if (slot.accept(once) && (once.size() < 5 || once.size() > kMaxS3LinkBytes)) std::abort();
  }
  return 0;
}
