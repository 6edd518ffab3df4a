/*
 * Reads S3 listings for the browser and turns them into JSON answers. The two page commands fetch
 * a single page with list_page and hand its continuation token back, while the search and the
 * folder sizes let list_all walk the pages and collect through an on_page callback whose result
 * says whether to go on. Failures leave as UserError with a sentence from texts, and a ListingCut
 * gets one of its own through cut_sentence. The bounds of a glob search and of the folder sizes
 * are read from the process-wide browse_bounds when the walk starts.
 */
#include "s3/s3_listing.hpp"

#include <fmt/format.h>

#include <clocale>
#include <cwctype>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/files/app_log.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "s3/object_glob.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"

namespace calderix::s3 {

namespace {

// Made at the first call and kept for the life of the process, so it is not freed. Naming the
// locale here keeps the case mapping independent of the one the process has set; without C.UTF-8
// on the system the C locale stands in.
locale_t utf8_locale() {
  static const locale_t locale = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

S3ObjectEntry folder_entry(std::string prefix) {
  S3ObjectEntry entry;
  entry.key = std::move(prefix);
  entry.is_folder = true;
  return entry;
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = utf8_sequence(text, i, &cp);
    if (n == 0) {
      // An invalid byte is copied alone and the index moves by one, so the loop still advances and
      // the next byte gets a fresh start.
      out.push_back(text[i++]);
      continue;
    }
    i += n;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
    } else if (cp == 0x130) {  // capital I with dot: "i" and a combining dot above
      // towlower_l maps one code point to one, so a result of two code points has to be written
      // out.
      out += "i\xCC\x87";
    } else {
      append_utf8(out, static_cast<char32_t>(::towlower_l(static_cast<wint_t>(cp), utf8_locale())));
    }
  }
  return out;
}

std::string_view file_name_of(std::string_view key) {
  const auto slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

BrowseBounds& browse_bounds() {
  static BrowseBounds bounds;
  return bounds;
}

namespace {

// The sentence of a whole-prefix listing that was cut: its own for a bound, the listing's for a
// token S3 repeated.
std::string cut_sentence(const ListingCut& cut, const char* bound_sentence, const ListBounds& bounds) {
  if (cut.reason() == ListingCut::Reason::repeated_token) return cut.what();
  // The sentence receives the cut's key count, the key bound and the time bound in whole seconds,
  // in that order; a bound under a second shows as 0.
  return fmt::format(fmt::runtime(bound_sentence), cut.keys(), bounds.max_keys,
                     std::chrono::duration_cast<std::chrono::seconds>(bounds.max_time).count());
}

}  // namespace

Task<Json> list_objects(std::string profile, std::string bucket, std::string prefix,
                        std::optional<std::string> continuation_token) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  // Named, not a temporary in the co_await expression: GCC 12 destroys such temporaries twice.
  const ListRequest request{.bucket = bucket, .prefix = prefix, .delimiter = "/", .token = continuation_token};
  ListPage page;
  try {
    page = co_await list_page(client, request);
  } catch (...) {
    const std::string detail = detailed_error_text(std::current_exception());
    app_log_warn("s3", fmt::format(fmt::runtime(texts::kListLog), detail));
    if (auto text = common_failure_sentence(texts::kListFailed, std::current_exception())) throw UserError(*text);
    throw UserError(fmt::format(fmt::runtime(texts::kListFailed), detail));
  }
  ObjectListing listing{.message = "Objects listed successfully", .next_continuation_token = page.next_token};
  for (auto& prefix_text : page.common_prefixes) listing.objects.push_back(folder_entry(std::move(prefix_text)));
  for (const auto& object : page.contents) {
    // The delimiter makes S3 fold deeper keys into common prefixes, but the marker of the folder
    // being listed (key "a/" under prefix "a/") still arrives as an object.
    if (!object.key || (!object.key->empty() && object.key->back() == '/')) continue;
    listing.objects.push_back(entry_of(object));
  }
  co_return to_json(listing);
}

Task<Json> list_objects_recursive(std::string profile, std::string bucket, std::string prefix,
                                  std::optional<std::string> continuation_token, std::optional<std::int32_t> max_keys) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  const ListRequest request{.bucket = bucket, .prefix = prefix, .token = continuation_token,
                            .max_keys = max_keys ? std::optional<std::int64_t>(*max_keys) : std::nullopt};
  ListPage page;
  try {
    page = co_await list_page(client, request);
  } catch (...) {
    throw UserError(failed(texts::kListRecursiveFailed, std::current_exception()));
  }
  ObjectListing listing{.message = "Objects listed recursively", .next_continuation_token = page.next_token};
  for (const auto& object : page.contents) {
    if (object.key) listing.objects.push_back(entry_of(object));
  }
  co_return to_json(listing);
}

Task<Json> search_objects(std::string profile, std::string bucket, std::string query, bool glob) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  const std::string needle = lower_case(query);
  std::vector<S3ObjectEntry> matches;
  std::uint32_t scanned = 0;
  ListRequest request{.bucket = bucket};
  std::optional<ObjectGlob> pattern;
  if (glob) {
    pattern = ObjectGlob::compile(query);
    if (!pattern) throw UserError(fmt::format(fmt::runtime(texts::kGlobTooBroad), kMaxGlobAlternatives));
    request.prefix = std::string(glob_literal_prefix(query));
  }
  const std::function<bool(const ListPage&)> on_page = [&](const ListPage& page) {
      for (const auto& object : page.contents) {
        ++scanned;
        if (!object.key) continue;
        // A glob sees the whole key, a substring only the file name: "Rep" finds "a/Report.csv"
        // but not "reports/a.csv".
        const bool match = pattern ? pattern->matches(*object.key)
                                : lower_case(file_name_of(*object.key)).find(needle) != std::string::npos;
        if (match) matches.push_back(entry_of(object));
      }
      // The limit is checked once per page, so a page is matched in full before the scan ends;
      // with pages of 1,000 keys the fifth is the last. A glob search leaves stopping to the
      // bounds.
      return glob || scanned < kSearchScanLimit;
  };
  const ListBounds bounds = glob ? browse_bounds().search : ListBounds{};
  std::exception_ptr failure;
  try {
    co_await list_all(client, request, on_page, bounds);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // Rethrown only to sort it by type: a ListingCut gets its own sentence, and anything else
      // falls through the empty handler to the general one below.
      std::rethrow_exception(failure);
    } catch (const ListingCut& cut) {
      throw UserError(cut_sentence(cut, texts::kSearchCut, bounds));
    } catch (...) {
    }
    throw UserError(failed(texts::kSearchFailed, failure));
  }
  co_return to_json(matches);
}

Task<Json> calculate_folder_size(std::string profile, std::string bucket, std::string prefix) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  std::unordered_map<std::string, std::int64_t> totals;
  std::vector<std::string> order;  // folders in the order first met, so answers read stably
  const ListRequest request{.bucket = bucket, .prefix = prefix};
  const std::function<bool(const ListPage&)> on_page = [&](const ListPage& page) {
      for (const auto& object : page.contents) {
        if (!object.key) continue;
        const std::string& key = *object.key;
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        // The search starts behind the prefix: under "a/", key "a/b/c/d.txt" finds the slash at 3
        // and counts for "a/b/", however deep it lies. A key with no further slash is an object of
        // this level and belongs to no folder.
        const auto slash = key.find('/', prefix.size());
        if (slash == std::string::npos) continue;
        auto [it, added] = totals.try_emplace(key.substr(0, slash + 1), 0);
        if (added) order.push_back(it->first);
        it->second += object.size.value_or(0);
      }
      return true;
  };
  const ListBounds bounds = browse_bounds().folder_size;
  std::exception_ptr failure;
  try {
    co_await list_all(client, request, on_page, bounds);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const ListingCut& cut) {
      throw UserError(cut_sentence(cut, texts::kFolderSizeCut, bounds));
    } catch (...) {
    }
    throw UserError(failed(texts::kListFailed, failure));
  }
  Json answer = Json::object();
  for (const auto& folder : order) answer[folder] = totals[folder];
  co_return answer;
}

// The task keeps a reference to state, so the state must outlive it.
Task<Json> list_aws_profile_buckets(aws::AwsProfileClientState& state, std::string profile) {
  aws::ProfileClients clients = co_await aws::profile_clients(state, profile);
  ProfileBuckets answer{.profile = profile, .region = clients.region};
  try {
    BucketNames listed = co_await list_bucket_names(*clients.s3);
    answer.buckets = std::move(listed.names);
    answer.refused = listed.refused;
  } catch (...) {
    throw UserError(buckets_error_text(profile, std::current_exception()));
  }
  // Refused names do not fail the command: the accepted ones are still returned, with a note
  // giving the count.
  if (answer.refused > 0) {
    answer.note = fmt::format(fmt::runtime(texts::kBucketNamesRefused), answer.refused);
    app_log_warn("s3", *answer.note);
  }
  co_return to_json(answer);
}

}  // namespace calderix::s3
