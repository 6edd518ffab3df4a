/*
 * Prepares a request's text and key once, then tests records against them; where both are set both
 * must match, and an empty filter lets every record through. For a search that ignores case only
 * the record's bytes are lowered during the test, so the filter has to come from
 * prepare_message_filter.
 */
#include "kafka/message_filter.hpp"

#include "core/text/unicode_case.hpp"

namespace calderix::kafka {

MessageFilter prepare_message_filter(const std::optional<KafkaFilter>& filter, const std::optional<std::string>& key) {
  MessageFilter out;
  if (filter && !filter->text.empty()) {
    out.text = *filter;
    if (!filter->caseSensitive) out.text->text = unicode_lower(filter->text);
  }
  if (key && !key->empty()) out.key = *key;
  return out;
}

bool bytes_match_filter(const KafkaFilter& filter, std::string_view bytes) {
  if (filter.caseSensitive) return bytes.find(filter.text) != std::string_view::npos;
  return unicode_lower(bytes).find(filter.text) != std::string::npos;
}

bool record_matches_filter(const MessageFilter& filter, const KafkaRecord& record) {
  if (filter.text) {
    const auto& f = *filter.text;
    // An absent field does not match, whatever the text.
    auto in = [&](const std::optional<std::string>& field) { return field && bytes_match_filter(f, *field); };
    auto in_headers = [&] {
      for (const auto& [name, value] : record.headers)
        if (bytes_match_filter(f, name) || in(value)) return true;
      return false;
    };
    bool found = false;
    switch (f.scope) {
      case FilterScope::key: found = in(record.key); break;
      case FilterScope::value: found = in(record.value); break;
      case FilterScope::headers: found = in_headers(); break;
      case FilterScope::any: found = in(record.key) || in(record.value) || in_headers(); break;
    }
    if (!found) return false;
  }
  // The key is compared byte for byte, even when the text search ignores case.
  if (filter.key && (!record.key || *record.key != *filter.key)) return false;
  return true;
}

}  // namespace calderix::kafka
