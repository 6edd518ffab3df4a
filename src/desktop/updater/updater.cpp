/*
 * Finds, checks and installs a new version of the program's own file. check() fetches the release
 * description, compares versions and keeps a newer release under a number. The caller passes that
 * number either to download_and_install(), or to download() and then install() with the number of
 * the bytes. Downloads stay in memory, and the program's file is replaced only after the signature
 * has been verified. mu_ guards the kept releases, the kept bytes, the counter and the installed
 * flag, and is not held during network or file work.
 */
#include "desktop/updater/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/text/base64.hpp"
#include "core/app_identity.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/installation.hpp"
#include "update_settings.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

// 1,048,576 bytes, the limit for the release description alone; downloads have their own limit in
// the settings.
constexpr std::size_t kMaxReleaseJsonBytes = 1 << 20;
constexpr int kMaxJsonDepth = 128;

// Key and signature lines may carry trailing blanks or line ends.
std::optional<std::string> base64_decode(std::string_view in) {
  while (!in.empty() && (in.back() == '\n' || in.back() == '\r' || in.back() == ' ')) in.remove_suffix(1);
  return decode_base64_strict(in);
}

// The views point into the given text, which must outlive them. A final line end adds no empty
// line, but an empty line in between is kept: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  // The calls below read exactly 32 and 64 bytes, so the lengths must be right before the pointers
  // are passed on.
  if (public_key.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(public_key.data()), 32),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; OpenSSL accepts it only in the
  // one-shot call below, with the whole message at once.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), 64,
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_blake2b512(), nullptr) != 1 || len != 64)
    return std::nullopt;
  return std::string(reinterpret_cast<char*>(digest), len);
}

// One HTTPS GET. on_chunk sees each received piece; on_start the announced length (-1: none).
struct HttpResult {
  long status = 0;
  std::string body;
};

// Borrows pointers to locals of https_get(), so it is valid only during that call.
struct Transfer {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
  bool started = false;
  CURL* curl;
  const std::function<void(long long)>* on_start;
  const std::function<void(std::size_t)>* on_chunk;
};

size_t write_piece(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Tested before appending, so the body never grows past the limit. With a limit of 1,048,576, a
  // body of 1,048,000 and a piece of 1,000 bytes, the sum 1,049,000 is refused.
  if (t->body->size() + n > t->limit) {
    t->overflow = true;
    // Returning fewer bytes than were offered makes curl end the transfer with a write error; the
    // overflow flag lets https_get() tell this from other failures.
    return 0;
  }
  // The headers have arrived by the first piece of the body, so the announced length can be asked
  // for here. It stays -1 when the server gave none.
  if (!t->started) {
    t->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (*t->on_start) (*t->on_start)(length);
  }
  t->body->append(data, n);
  if (*t->on_chunk) (*t->on_chunk)(n);
  return n;
}

HttpResult https_get(const UpdaterSettings& s, const std::string& url, std::size_t limit,
                     const std::function<void(long long)>& on_start = {},
                     const std::function<void(std::size_t)>& on_chunk = {}) {
  // A static local runs the global set-up once, even when several threads make their first request
  // together.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw UpdateError("Could not connect to the update server: no HTTP client");
  HttpResult result;
  Transfer t{&result.body, limit, false, false, curl.get(), &on_start, &on_chunk};
  char error[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Set for redirects as well, so an https address cannot lead on to plain http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, s.timeout_seconds);
  // There is no limit on the total time. A transfer ends only after staying below 1 byte per
  // second for timeout_seconds, so a slow but steady download can finish.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, s.timeout_seconds);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, ("Calderix/" + s.current_version).c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_piece);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (!s.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.ca_file.c_str());
  CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because a refused piece also makes curl report an error, with a less helpful
  // text.
  if (t.overflow) throw UpdateError("The update server sent more data than expected.");
  if (rc != CURLE_OK) {
    throw UpdateError(fmt::format("Could not connect to the update server: {}",
                                  error[0] ? error : curl_easy_strerror(rc)));
  }
  // An HTTP error status is not a curl failure, so the callers must check the status themselves.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // An empty body never reaches write_piece(), so the start is announced here, with length 0.
  if (!t.started && on_start) on_start(static_cast<long long>(result.body.size()));
  return result;
}

Json parse_limited_json(const std::string& text) {
  return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
    // Stops deep nesting while parsing. This exception is no Json::exception, so it passes through
    // the handler in parse_release() with its text unchanged.
    if (depth > kMaxJsonDepth) throw UpdateError(std::string(kInvalidReleaseText));
    return true;
  });
}

std::string text_field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) throw UpdateError(std::string(kInvalidReleaseText));
  return it->get<std::string>();
}

// Takes two layouts: with "platforms", the address and signature come from the entry for this
// platform; without it, from the outermost object. Version, address and signature must be strings,
// while notes or a date of another type count as absent.
ReleaseInfo parse_release(const std::string& text, const std::string& platform) {
  Json j;
  try {
    j = parse_limited_json(text);
  } catch (const Json::exception&) {
    throw UpdateError(std::string(kInvalidReleaseText));
  }
  if (!j.is_object()) throw UpdateError(std::string(kInvalidReleaseText));
  ReleaseInfo r;
  r.version = text_field(j, "version");
  if (r.version.starts_with('v')) r.version.erase(0, 1);
  if (auto n = j.find("notes"); n != j.end() && n->is_string()) r.notes = n->get<std::string>();
  if (auto d = j.find("pub_date"); d != j.end() && d->is_string()) r.date = d->get<std::string>();
  const Json* target = &j;
  if (auto p = j.find("platforms"); p != j.end()) {
    if (!p->is_object() || !p->contains(platform) || !(*p)[platform].is_object())
      throw UpdateError(fmt::format(fmt::runtime(texts::kNoBuildForPlatform), platform));
    target = &(*p)[platform];
  }
  r.url = text_field(*target, "url");
  r.signature = text_field(*target, "signature");
  // Moved last, since target points into j and must be read before this.
  r.raw = std::move(j);
  return r;
}

// MAJOR.MINOR.PATCH[-PRE][+BUILD]
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

std::optional<std::uint64_t> numeric(std::string_view s) {
  // Nineteen digits give at most 9,999,999,999,999,999,999, which fits in 64 bits, so the loop
  // cannot overflow. "0" is a number, but "01" is not.
  if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::optional<SemVer> parse_semver(std::string_view s) {
  if (s.starts_with('v')) s.remove_prefix(1);
  // The build part goes first because it may contain a dash of its own. "v1.2.3-rc.1+5" becomes 1,
  // 2, 3 with the pre-release parts "rc" and "1".
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  std::string_view core = s, pre;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    pre = s.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = numeric(core.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  while (!pre.empty()) {
    auto dot = pre.find('.');
    auto id = pre.substr(0, dot);
    if (id.empty()) return std::nullopt;
    v.pre.emplace_back(id);
    if (dot == std::string_view::npos) break;
    pre.remove_prefix(dot + 1);
    // A dot at the end, as in "1.2.3-rc.", would leave an empty part.
    if (pre.empty()) return std::nullopt;
  }
  return v;
}

}  // namespace

// Gives -1, 0 or 1 as the first version is older, equal or newer, and no value when either cannot
// be read. Build parts do not count, so "1.2.0+1" equals "1.2.0+2".
std::optional<int> compare_versions(std::string_view a_text, std::string_view b_text) {
  auto a = parse_semver(a_text), b = parse_semver(b_text);
  if (!a || !b) return std::nullopt;
  auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a->major, b->major)) return c;
  if (int c = cmp(a->minor, b->minor)) return c;
  if (int c = cmp(a->patch, b->patch)) return c;
  // A version without a pre-release part ranks above one that has it: "1.2.0" against "1.2.0-rc.1"
  // gives 1.
  if (a->pre.empty() || b->pre.empty()) return cmp(a->pre.empty(), b->pre.empty());
  for (std::size_t i = 0; i < std::min(a->pre.size(), b->pre.size()); ++i) {
    auto na = numeric(a->pre[i]), nb = numeric(b->pre[i]);
    // Two numbers compare by value, so "rc.2" comes before "rc.10"; a number ranks below a text;
    // two texts compare by bytes.
    int c = na && nb ? cmp(*na, *nb) : na ? -1 : nb ? 1 : cmp(a->pre[i].compare(b->pre[i]), 0);
    if (c) return c;
  }
  // When all shared parts are equal, the longer list is newer: "rc" comes before "rc.1".
  return cmp(a->pre.size(), b->pre.size());
}

// Key and signature are each a base64-wrapped text file. The key is on its second line; the
// signature file has the signature on its second line, the trusted comment on its third and a
// signature over both on its fourth. Malformed input gives false, like a wrong signature.
bool verify_minisign(std::string_view data, std::string_view signature_b64, std::string_view public_key_b64) {
  auto key_text = base64_decode(public_key_b64);
  auto sig_text = base64_decode(signature_b64);
  if (!key_text || !sig_text) return false;
  auto key_lines = text_lines(*key_text);
  auto sig_lines = text_lines(*sig_text);
  if (key_lines.size() < 2 || sig_lines.size() < 4) return false;
  auto key = base64_decode(key_lines[1]);
  auto sig = base64_decode(sig_lines[1]);
  auto global = base64_decode(sig_lines[3]);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The key is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all; the signature is 2 + 8
  // + 64 = 74. The length of the fourth line's signature is checked in ed25519_verify().
  if (!key || !sig || !global || key->size() != 42 || sig->size() != 74 || !sig_lines[2].starts_with(kTrusted))
    return false;
  if (key->substr(0, 2) != "Ed") return false;
  std::string_view key_id = std::string_view(*key).substr(2, 8), public_key = std::string_view(*key).substr(10);
  std::string_view algorithm = std::string_view(*sig).substr(0, 2), sig_id = std::string_view(*sig).substr(2, 8);
  std::string_view signature = std::string_view(*sig).substr(10);
  if (sig_id != key_id) return false;
  std::string message;
  if (algorithm == "ED") {  // signed over the BLAKE2b-512 hash of the data
    auto hash = blake2b512(data);
    if (!hash) return false;
    message = std::move(*hash);
  } else if (algorithm == "Ed") {
    // Here the signature covers the data itself; the two algorithm names differ only in the case
    // of their second letter.
    message.assign(data);
  } else {
    return false;
  }
  if (!ed25519_verify(public_key, message, signature)) return false;
  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // prefix, so a changed comment is refused even when the data is intact.
  std::string signed_comment(signature);
  signed_comment += sig_lines[2].substr(kTrusted.size());
  return ed25519_verify(public_key, signed_comment, *global);
}

void replace_file_atomically(const fs::path& target, std::string_view bytes) {
  auto fail = [&](const char* what, int err) {
    throw UpdateError(fmt::format("Could not install the update: {} {}: {}", what, target.string(), std::strerror(err)));
  };
  struct stat old_stat {};
  // An existing target passes on its permission bits; 0755 serves only when there is none.
  mode_t mode = 0755;
  if (::stat(target.c_str(), &old_stat) == 0) mode = old_stat.st_mode & 07777;
  // The new copy lies in the target's own folder because rename() cannot cross file systems.
  // mkstemp() writes the final name over the X characters in this string.
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) fail("cannot write beside", errno);
  auto cleanup = [&] { ::unlink(tmp.c_str()); };
  std::size_t done = 0;
  // write() may take only part of the bytes, so the loop goes on from where it stopped, and an
  // interrupted call is repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved at once, since close() and unlink() may change errno before the message is made.
      int err = errno ? errno : EIO;
      ::close(fd);
      cleanup();
      fail("cannot write beside", err);
    }
    done += static_cast<std::size_t>(n);
  }
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file. The mode is set here because mkstemp() creates the file for its
  // owner only.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    cleanup();
    fail("cannot finish the new copy of", err);
  }
  ::close(fd);
  // Swaps the name in one step: others see the old file or the new one, and a running program
  // keeps the old file it has open.
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    cleanup();
    fail("cannot replace", err);
  }
  // Writes the renamed entry itself to disk. The new file is already in place, so a failure here
  // is not reported.
  if (int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string_view channel_name(UpdateChannel channel) {
  switch (channel) {
    case UpdateChannel::Server: return "server";
    case UpdateChannel::PackageManager: return "packageManager";
    case UpdateChannel::PackageFile: return "packageFile";
    case UpdateChannel::None: return "none";
  }
  return "none";
}

UpdaterSettings default_updater_settings() {
  UpdaterSettings s;
  s.endpoint = std::string(kUpdateEndpoint);
  s.public_key = std::string(kUpdatePublicKey);
  s.current_version = std::string(kAppVersion);
#if defined(__x86_64__)
  s.platform = "linux-x86_64";
#elif defined(__aarch64__)
  s.platform = "linux-aarch64";
#else
  s.platform = "linux-unknown";
#endif
  const InstallPlaces places = default_install_places();
  s.executable = places.executable;
  // Tested before the key, so a package installation stays with its package channel whether or not
  // a key is set.
  if (install_kind(places, kAppId) == InstallKind::Package) {
    s.channel = apt_source_offers(places) ? UpdateChannel::PackageManager : UpdateChannel::PackageFile;
  } else if (s.public_key.empty()) {
    s.channel = UpdateChannel::None;
  }
  return s;
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

// Returns null when there is nothing newer, and otherwise the release with the number that the
// later calls need. Failures and installations that cannot update themselves throw.
Json Updater::check() {
  if (settings_.channel == UpdateChannel::PackageManager) throw UpdateError(std::string(texts::kUpdatedByPackageManager));
  if (settings_.channel == UpdateChannel::PackageFile) throw UpdateError(std::string(texts::kInstalledFromPackageFile));
  if (settings_.channel == UpdateChannel::None || settings_.public_key.empty())
    throw UpdateError(std::string(texts::kNoUpdateChannel));
  auto response = https_get(settings_, settings_.endpoint, kMaxReleaseJsonBytes);
  if (response.status == 204) return nullptr;
  if (response.status < 200 || response.status >= 300) throw UpdateError(std::string(kInvalidReleaseText));
  auto info = parse_release(response.body, settings_.platform);
  auto order = compare_versions(info.version, settings_.current_version);
  if (!order) throw UpdateError(std::string(kInvalidReleaseText));
  // An equal or older version is not offered: 1.4.0 on the server against a running 1.5.0 gives -1
  // and so null.
  if (*order <= 0) return nullptr;

  Json resource = Json::object();
  std::lock_guard lock(mu_);
  auto rid = next_rid_++;
  resource["rid"] = rid;
  resource["currentVersion"] = settings_.current_version;
  resource["version"] = info.version;
  resource["date"] = info.date ? Json(*info.date) : Json(nullptr);
  resource["body"] = info.notes;
  resource["rawJson"] = info.raw;
  // Last, because moving info empties the fields copied just above.
  updates_.emplace(rid, std::move(info));
  return resource;
}

ReleaseInfo Updater::release(std::uint64_t rid) const {
  std::lock_guard lock(mu_);
  auto it = updates_.find(rid);
  if (it == updates_.end()) throw UpdateError("No update to install.");
  // Returns a copy, so a close() during a long download cannot pull the release away from its
  // user.
  return it->second;
}

void Updater::require_writable_folder() const {
  auto folder = settings_.executable.parent_path();
  // The folder matters rather than the file, because the new copy is created in it and the rename
  // changes its entries.
  if (settings_.executable.empty() || ::access(folder.c_str(), W_OK) != 0)
    throw UpdateError(std::string(texts::kCannotReplaceOwnFiles));
}

std::string Updater::fetch_verified(const ReleaseInfo& info, const EventSink& on_event) {
  auto emit = [&](Json event) {
    if (on_event) on_event(event);
  };
  auto response = https_get(
      settings_, info.url, settings_.max_download_bytes,
      [&](long long length) {
        emit({{"event", "Started"}, {"data", {{"contentLength", length >= 0 ? Json(length) : Json(nullptr)}}}});
      },
      [&](std::size_t n) { emit({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); });
  if (response.status < 200 || response.status >= 300)
    throw UpdateError(fmt::format("The update server answered the download with HTTP {}.", response.status));
  // Tells that all bytes have arrived, not that they were accepted: the signature check follows
  // and may still throw.
  emit({{"event", "Finished"}});
  // Nothing is written before the signature holds.
  if (!verify_minisign(response.body, info.signature, settings_.public_key))
    throw UpdateError(std::string(kBadSignatureText));
  // A member of a local is not moved by itself on return; without std::move the whole download
  // would be copied.
  return std::move(response.body);
}

void Updater::download_and_install(std::uint64_t rid, const EventSink& on_event) {
  auto info = release(rid);
  // Checked before the download so that a folder without write access does not cost the user the
  // transfer.
  require_writable_folder();
  auto bytes = fetch_verified(info, on_event);
  replace_file_atomically(settings_.executable, bytes);
  std::lock_guard lock(mu_);
  installed_ = true;
}

std::uint64_t Updater::download(std::uint64_t rid, const EventSink& on_event) {
  auto info = release(rid);
  auto bytes = fetch_verified(info, on_event);
  std::lock_guard lock(mu_);
  // Releases and bytes draw from one counter, so a number never means both; close() relies on
  // this.
  auto bytes_rid = next_rid_++;
  downloads_.emplace(bytes_rid, std::make_pair(rid, std::move(bytes)));
  return bytes_rid;
}

void Updater::install(std::uint64_t update_rid, std::uint64_t bytes_rid) {
  auto info = release(update_rid);
  std::string bytes;
  {
    std::lock_guard lock(mu_);
    auto it = downloads_.find(bytes_rid);
    // The bytes must belong to the release named, since its signature is the one they are checked
    // against.
    if (it == downloads_.end() || it->second.first != update_rid) throw UpdateError("No update to install.");
    // Copied so that the check and the file work run without the lock; the kept bytes stay until
    // close(), which allows another try after a failure.
    bytes = it->second.second;
  }
  require_writable_folder();
  // The bytes were checked when downloaded; checked again so no path installs unverified data.
  if (!verify_minisign(bytes, info.signature, settings_.public_key)) throw UpdateError(std::string(kBadSignatureText));
  replace_file_atomically(settings_.executable, bytes);
  std::lock_guard lock(mu_);
  installed_ = true;
}

// Erasing an unknown number does nothing. Closing a release leaves its downloaded bytes, which
// need a close() with their own number.
void Updater::close(std::uint64_t rid) {
  std::lock_guard lock(mu_);
  updates_.erase(rid);
  downloads_.erase(rid);
}

bool Updater::installed() const {
  std::lock_guard lock(mu_);
  return installed_;
}

Updater& program_updater() {
  static Updater updater(default_updater_settings());
  return updater;
}

// Returns only on failure, with the system's text, because success replaces the running process.
// The arguments include the program's name as the first one; an empty list gets the program's path
// instead.
std::string exec_program(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  // execv() finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return std::strerror(errno);
}

}  // namespace calderix::desktop
