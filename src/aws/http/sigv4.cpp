/*
 * Builds Signature Version 4 signatures and writes them into the request, either as an
 * authorization header or as query parameters. Both entry points first bring the request into its
 * final form, then reduce its headers with canonical_headers and let finish hash and sign the
 * result. Order matters throughout: whatever is signed must be in place before finish runs, and
 * the signature itself is added last. The time in the params feeds the date, the scope and the
 * key, so the three agree within one call.
 */
#include "aws/http/sigv4.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "aws/protocol/encoding.hpp"
#include "core/text/ascii.hpp"
#include "core/text/hash.hpp"
#include "core/text/hex.hpp"
#include "core/text/percent.hpp"

namespace calderix::aws {

namespace {

// Headers that proxies and clients change on the way; they are never signed.
const std::set<std::string, std::less<>> kUnsignable = {
    "authorization", "cache-control", "connection", "expect", "from", "keep-alive", "max-forwards", "pragma",
    "referer", "te", "trailer", "transfer-encoding", "upgrade", "user-agent", "x-amzn-trace-id"};

// Trims the ends and turns each inner run of whitespace into one space, so "  a \t b " becomes "a
// b".
std::string collapse_spaces(std::string_view value) {
  std::string t(trim_ascii(value));
  std::string out;
  out.reserve(t.size());
  bool in_space = false;
  for (char c : t) {
    bool ws = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (ws) {
      if (!in_space) out.push_back(' ');
      in_space = true;
    } else {
      out.push_back(c);
      in_space = false;
    }
  }
  return out;
}

struct Canonical {
  std::string headers;  // "name:value\n" lines
  std::string signed_list;
};

Canonical canonical_headers(const Headers& headers) {
  std::map<std::string, std::string> sorted;
  for (const auto& [name, value] : headers) {
    std::string lname = ascii_lower(name);
    if (kUnsignable.count(lname) || lname.rfind("proxy-", 0) == 0 || lname.rfind("sec-", 0) == 0) continue;
    auto [it, fresh] = sorted.emplace(lname, collapse_spaces(value));
    // A repeated header, whatever its case, becomes one line with its values joined in the order
    // they were sent: "X-A: 1" and "x-a: 2" give "x-a:1,2".
    if (!fresh) it->second += "," + collapse_spaces(value);
  }
  Canonical out;
  for (const auto& [name, value] : sorted) {
    out.headers += name + ":" + value + "\n";
    if (!out.signed_list.empty()) out.signed_list.push_back(';');
    out.signed_list += name;
  }
  return out;
}

std::string canonical_query(const QueryParams& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [k, v] : query) {
    if (ascii_lower(k) == "x-amz-signature") continue;
    // Pairs are encoded before they are sorted, because encoding can change the order: ":" sorts
    // after "1", but as "%3A" it comes before it. Equal names are then ordered by value.
    pairs.emplace_back(percent_encode(k), percent_encode(v));
  }
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += k + "=" + v;
  }
  return out;
}

// The first source that applies wins: the caller's hash, a hash already in the headers, the
// unsigned marker for a stream, then the body's own hash. A header left by an earlier signing is
// therefore reused, so a caller who changes the body must drop it or pass a hash.
std::string payload_hash_of(const HttpRequest& request, const SigningParams& params) {
  if (!params.payload_hash.empty()) return params.payload_hash;
  if (const auto* h = find_header(request.headers, "x-amz-content-sha256")) return *h;
  if (request.stream) return std::string(kUnsignedPayload);
  return sha256_hex(request.body);
}

std::string scope_of(const SigningParams& params) {
  return amz_day(params.time) + "/" + params.region + "/" + params.service + "/aws4_request";
}

// Each step keys the next with the raw digest bytes, not their hex form. The result holds for one
// day, region and service, the same values scope_of names.
std::string signing_key(const Credentials& creds, const SigningParams& params) {
  std::string k = hmac_sha256_raw("AWS4" + creds.secret_access_key, amz_day(params.time));
  k = hmac_sha256_raw(k, params.region);
  k = hmac_sha256_raw(k, params.service);
  return hmac_sha256_raw(k, "aws4_request");
}

SigningResult finish(const HttpRequest& request, const Canonical& canon, const std::string& payload_hash,
                     const Credentials& creds, const SigningParams& params) {
  SigningResult r;
  r.signed_headers = canon.signed_list;
  // The header block already ends in a newline, so the one added after it leaves the blank line
  // the format requires before the signed names.
  r.canonical_request = request.method + "\n" + canonical_path(request.path, params.s3) + "\n" +
                        canonical_query(request.query) + "\n" + canon.headers + "\n" + canon.signed_list + "\n" +
                        payload_hash;
  r.string_to_sign = "AWS4-HMAC-SHA256\n" + amz_date(params.time) + "\n" + scope_of(params) + "\n" +
                     sha256_hex(r.canonical_request);
  r.signature = hex_lower(hmac_sha256_raw(signing_key(creds, params), r.string_to_sign));
  return r;
}

}  // namespace

std::string canonical_path(std::string_view path, bool s3) {
  if (path.empty()) return "/";
  if (s3) return std::string(path);
  std::vector<std::string_view> segments;
  size_t start = 0;
  // The bound includes path.size() so that the last segment is handled too; a trailing slash gives
  // one empty segment there, which is dropped, and the slash is put back below. "/a//b/../c/"
  // leaves a and c and becomes "/a/c/", while ".." at the root is ignored.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    start = end + 1;
  }
  std::string normalised = path.front() == '/' ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) normalised.push_back('/');
    normalised += segments[i];
  }
  if (!segments.empty() && path.back() == '/') normalised.push_back('/');
  return percent_encode(normalised, true);
}

SigningResult sign_request(HttpRequest& request, const Credentials& credentials, const SigningParams& params) {
  remove_header(request.headers, "authorization");
  if (!find_header(request.headers, "host")) request.headers.emplace_back("host", request.authority());
  set_header(request.headers, "x-amz-date", amz_date(params.time));
  if (!credentials.session_token.empty()) {
    set_header(request.headers, "x-amz-security-token", credentials.session_token);
  } else {
    // A request signed before with session credentials may still carry their token, which must not
    // be signed along with long-term keys.
    remove_header(request.headers, "x-amz-security-token");
  }
  std::string payload = payload_hash_of(request, params);
  // Set before canonical_headers runs, so that the hash header is among the signed ones.
  if (params.s3) set_header(request.headers, "x-amz-content-sha256", payload);
  Canonical canon = canonical_headers(request.headers);
  SigningResult r = finish(request, canon, payload, credentials, params);
  request.headers.emplace_back("authorization", "AWS4-HMAC-SHA256 Credential=" + credentials.access_key_id + "/" +
                                                    scope_of(params) + ", SignedHeaders=" + r.signed_headers +
                                                    ", Signature=" + r.signature);
  return r;
}

SigningResult presign_request(HttpRequest& request, const Credentials& credentials, const SigningParams& params,
                              std::chrono::seconds expires) {
  remove_header(request.headers, "authorization");
  remove_header(request.headers, "x-amz-date");
  if (!find_header(request.headers, "host")) request.headers.emplace_back("host", request.authority());
  std::string payload = params.payload_hash;
  // A hash header on the request is not consulted here, unlike in sign_request; it is removed
  // next, so it does not move into the query either.
  if (payload.empty()) payload = params.s3 ? std::string(kUnsignedPayload) : sha256_hex(request.body);
  remove_header(request.headers, "x-amz-content-sha256");
  // x-amz-* headers travel in the query of a presigned URL.
  Headers kept;
  for (auto& [name, value] : request.headers) {
    if (ascii_lower(name).rfind("x-amz-", 0) == 0) {
      request.query.emplace_back(name, value);
    } else {
      kept.emplace_back(name, value);
    }
  }
  request.headers = std::move(kept);
  // canonical_query skips an old signature anyway, but left in the query it would travel in the
  // URL beside the new one.
  std::erase_if(request.query, [](const auto& kv) { return ascii_lower(kv.first) == "x-amz-signature"; });
  if (!credentials.session_token.empty()) request.query.emplace_back("X-Amz-Security-Token", credentials.session_token);
  Canonical canon = canonical_headers(request.headers);
  request.query.emplace_back("X-Amz-Algorithm", "AWS4-HMAC-SHA256");
  request.query.emplace_back("X-Amz-Credential", credentials.access_key_id + "/" + scope_of(params));
  request.query.emplace_back("X-Amz-Date", amz_date(params.time));
  request.query.emplace_back("X-Amz-Expires", std::to_string(expires.count()));
  // The signed list comes from the headers left after the move, typically just "host"; whoever
  // uses the URL must send those headers with the same values.
  request.query.emplace_back("X-Amz-SignedHeaders", canon.signed_list);
  // Runs once all the other parameters are in the query, since each of them is covered by the
  // signature; one added later would make it invalid.
  SigningResult r = finish(request, canon, payload, credentials, params);
  request.query.emplace_back("X-Amz-Signature", r.signature);
  return r;
}

}  // namespace calderix::aws
