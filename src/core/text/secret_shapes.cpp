// The classifier's rules that know a secret by its shape rather than by a name before it: the
// value shapes of the common providers' tokens and links, and passwords on command lines. Each
// rule is one walk over the text.
#include <cstring>

#include <algorithm>
#include <array>

#include "core/text/ascii.hpp"
#include "core/text/secret_rules.hpp"

namespace calderix::secret_rules {

namespace {

enum class Body {
  Alnum,           // letters and digits
  AlnumUnderscore, // and "_"
  Base64Url,       // letters, digits, "-" and "_"
  AlnumDash,       // letters, digits and "-"
  Base64UrlDot,    // letters, digits, "-", "_" and "." (a key of dotted parts)
  LinkPath,        // letters, digits, "/", "-" and "_"
};

bool in_body(Body body, char c) {
  switch (body) {
    case Body::Alnum: return is_alnum(c);
    case Body::AlnumUnderscore: return is_alnum(c) || c == '_';
    case Body::Base64Url: return is_base64url_char(c);
    case Body::AlnumDash: return is_alnum(c) || c == '-';
    case Body::Base64UrlDot: return is_base64url_char(c) || c == '.';
    case Body::LinkPath: return is_base64url_char(c) || c == '/';
  }
  return false;
}

// A value that is secret whatever its key: the prefix stays in view (it tells which kind of
// token was there), the body after it is replaced when it has at least `min_body` characters.
struct ValueShape {
  std::string_view prefix;  // exact case
  std::size_t min_body;
  Body body;
  // Why the shape is a secret.
  std::string_view reason;
};

// The one table of value shapes. No prefix begins another: the first that matches decides.
constexpr ValueShape kValueShapes[] = {
    {"ghp_", 20, Body::Alnum, "GitHub personal access token"},
    {"gho_", 20, Body::Alnum, "GitHub OAuth access token"},
    {"ghu_", 20, Body::Alnum, "GitHub user-to-server token"},
    {"ghs_", 20, Body::Alnum, "GitHub server-to-server (app installation) token"},
    {"ghr_", 20, Body::Alnum, "GitHub refresh token"},
    {"github_pat_", 22, Body::AlnumUnderscore, "GitHub fine-grained personal access token"},
    {"glpat-", 20, Body::Base64Url, "GitLab personal access token"},
    {"gldt-", 20, Body::Base64Url, "GitLab deploy token"},
    {"glrt-", 20, Body::Base64Url, "GitLab runner authentication token"},
    {"glptt-", 20, Body::Base64Url, "GitLab pipeline trigger token"},
    {"gloas-", 20, Body::Base64Url, "GitLab OAuth application secret"},
    {"glsa_", 32, Body::AlnumUnderscore, "Grafana service account token"},
    {"glc_", 32, Body::Base64Url, "Grafana Cloud access policy token"},
    {"sk_live_", 16, Body::Alnum, "Stripe live secret key"},
    {"rk_live_", 16, Body::Alnum, "Stripe live restricted key"},
    {"sk_test_", 16, Body::Alnum, "Stripe test secret key"},
    {"rk_test_", 16, Body::Alnum, "Stripe test restricted key"},
    {"whsec_", 24, Body::Alnum, "Stripe webhook signing secret"},
    {"sk-proj-", 32, Body::Base64Url, "OpenAI project API key"},
    {"sk-svcacct-", 32, Body::Base64Url, "OpenAI service account key"},
    {"sk-admin-", 32, Body::Base64Url, "OpenAI admin key"},
    {"sk-ant-", 32, Body::Base64Url, "Anthropic API key"},
    {"AIza", 30, Body::Base64Url, "Google API key"},
    {"ya29.", 30, Body::Base64Url, "Google OAuth access token"},
    {"xoxb-", 10, Body::AlnumDash, "Slack bot token"},
    {"xoxp-", 10, Body::AlnumDash, "Slack user token"},
    {"xoxa-", 10, Body::AlnumDash, "Slack workspace access token"},
    {"xoxr-", 10, Body::AlnumDash, "Slack refresh token"},
    {"xoxs-", 10, Body::AlnumDash, "Slack session token"},
    {"xoxe-", 10, Body::AlnumDash, "Slack rotating refresh token"},
    {"xapp-", 10, Body::AlnumDash, "Slack app-level token"},
    {"hvs.", 20, Body::Base64Url, "HashiCorp Vault service token"},
    {"hvb.", 20, Body::Base64Url, "HashiCorp Vault batch token"},
    {"npm_", 36, Body::Alnum, "npm access token"},
    {"pypi-", 50, Body::Base64Url, "PyPI API token"},
    {"dckr_pat_", 20, Body::Base64Url, "Docker Hub personal access token"},
    {"dckr_oat_", 20, Body::Base64Url, "Docker Hub organization access token"},
    {"hf_", 30, Body::Alnum, "Hugging Face access token"},
    {"SG.", 40, Body::Base64UrlDot, "SendGrid API key"},
    {"shpat_", 32, Body::Alnum, "Shopify admin API access token"},
    {"shpca_", 32, Body::Alnum, "Shopify custom app access token"},
    {"shppa_", 32, Body::Alnum, "Shopify private app access token"},
    {"shpss_", 32, Body::Alnum, "Shopify shared secret"},
    {"dop_v1_", 64, Body::Alnum, "DigitalOcean personal access token"},
    {"doo_v1_", 64, Body::Alnum, "DigitalOcean OAuth token"},
    {"dor_v1_", 64, Body::Alnum, "DigitalOcean refresh token"},
    {"sntrys_", 40, Body::Base64Url, "Sentry organization auth token"},
    {"sntryu_", 40, Body::Alnum, "Sentry user auth token"},
    {"lin_api_", 32, Body::Alnum, "Linear API key"},
    {"PMAK-", 40, Body::AlnumDash, "Postman API key"},
    {"NRAK-", 27, Body::Alnum, "New Relic user API key"},
    {"pul-", 40, Body::Alnum, "Pulumi access token"},
    {"dapi", 32, Body::AlnumDash, "Databricks personal access token"},
    {"AGE-SECRET-KEY-1", 50, Body::Alnum, "age secret key"},
    {"hooks.slack.com/services/", 8, Body::LinkPath, "Slack incoming webhook: the link is the credential"},
    {"hooks.slack.com/workflows/", 8, Body::LinkPath, "Slack workflow webhook: the link is the credential"},
    {"discord.com/api/webhooks/", 8, Body::LinkPath, "Discord webhook: the link is the credential"},
    {"discordapp.com/api/webhooks/", 8, Body::LinkPath, "Discord webhook: the link is the credential"},
};

constexpr bool no_prefix_begins_another() {
  for (const ValueShape& a : kValueShapes)
    for (const ValueShape& b : kValueShapes)
      if (&a != &b && b.prefix.starts_with(a.prefix)) return false;
  return true;
}
static_assert(no_prefix_begins_another(), "the walk takes the first prefix that matches");

// The table's shapes by the first byte of their prefix: those of byte b are
// kByFirstByte.order[kByFirstByte.begin[b] .. kByFirstByte.begin[b + 1]).
constexpr std::size_t kShapeCount = std::size(kValueShapes);
struct ShapesByFirstByte {
  std::array<std::uint8_t, 257> begin{};
  std::array<std::uint8_t, kShapeCount> order{};
};
static_assert(kShapeCount < 256);
static_assert(std::all_of(std::begin(kValueShapes), std::end(kValueShapes), [](const ValueShape& shape) { return shape.prefix.size() >= 2; }));
constexpr ShapesByFirstByte kByFirstByte = [] {
  ShapesByFirstByte index;
  std::array<std::uint8_t, 256> count{};
  for (const ValueShape& shape : kValueShapes) ++count[static_cast<unsigned char>(shape.prefix[0])];
  for (std::size_t b = 0; b < 256; ++b) index.begin[b + 1] = static_cast<std::uint8_t>(index.begin[b] + count[b]);
  std::array<std::uint8_t, 256> next{};
  for (std::size_t b = 0; b < 256; ++b) next[b] = index.begin[b];
  for (std::size_t k = 0; k < kShapeCount; ++k) index.order[next[static_cast<unsigned char>(kValueShapes[k].prefix[0])]++] = static_cast<std::uint8_t>(k);
  return index;
}();

// The shape whose prefix starts a word at `i`, or none.
const ValueShape* shape_at(std::string_view text, std::size_t i) {
  const auto first = static_cast<unsigned char>(text[i]);
  const std::size_t from = kByFirstByte.begin[first], to = kByFirstByte.begin[first + 1];
  if (from == to || (i > 0 && is_alnum(text[i - 1]))) return nullptr;
  for (std::size_t k = from; k < to; ++k) {
    const ValueShape& shape = kValueShapes[kByFirstByte.order[k]];
    // The second byte first: it sets most candidates aside without a call.
    if (text.size() - i >= shape.prefix.size() && text[i + 1] == shape.prefix[1] &&
        std::memcmp(text.data() + i + 2, shape.prefix.data() + 2, shape.prefix.size() - 2) == 0)
      return &shape;
  }
  return nullptr;
}

}  // namespace

// Set before any other file's start-up code can clean a text.
constinit const std::array<std::uint64_t, 64> kValueShapePairs = [] {
  std::array<std::uint64_t, 64> pairs{};
  for (const ValueShape& shape : kValueShapes) {
    const unsigned h = value_shape_pair(shape.prefix[0], shape.prefix[1]);
    pairs[h >> 6] |= std::uint64_t{1} << (h & 63);
  }
  return pairs;
}();

bool value_shape_opens_at(std::string_view text, std::size_t i) { return shape_at(text, i) != nullptr; }

void redact_value_shapes(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!may_open_value_shape(text, i)) continue;
    const ValueShape* shape = shape_at(text, i);
    if (!shape) continue;
    const std::size_t begin = i + shape->prefix.size();
    std::size_t end = begin;
    while (end < text.size() && in_body(shape->body, text[end])) ++end;
    if (end - begin < shape->min_body || is_masked(text, begin, m)) continue;
    w.replace(begin, end, m.value);
    i = end - 1;
  }
  w.finish(s);
}

// --- command lines ---

namespace {

// Programs whose options carry a password in a form of their own.
enum class Tool { None, Mysql, Sshpass, Docker, DockerLogin, Curl, RedisCli };

Tool tool_of(std::string_view word) {
  switch (word.empty() ? '\0' : word.back()) {  // the last letters of the names below
    case 'l': case 'p': case 'n': case 't': case 'w': case 'k': case 'b': case 's': case 'r': case 'i': break;
    default: return Tool::None;
  }
  const std::size_t slash = word.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
  constexpr std::string_view kMysql[] = {"mysql", "mysqldump", "mysqladmin", "mysqlimport", "mysqlshow",
                                         "mysqlcheck", "mariadb", "mariadb-dump", "mariadb-admin"};
  if (std::find(std::begin(kMysql), std::end(kMysql), name) != std::end(kMysql)) return Tool::Mysql;
  if (name == "sshpass") return Tool::Sshpass;
  if (name == "docker") return Tool::Docker;
  if (name == "curl") return Tool::Curl;
  if (name == "redis-cli" || name == "valkey-cli") return Tool::RedisCli;
  return Tool::None;
}

// What a word asks of the word after it.
enum class Next {
  None,
  Secret,    // the next word is a password ("--password X", "sshpass -p X", "requirepass X")
  UserPass,  // the next word is user:password, of which the password goes ("curl -u admin:X")
  Auth,      // the words after a Valkey AUTH: the password is the last of one or two
};

// A "--name" or "-name" option that names a secret and takes a value in the next word; one
// that names a file or standard input as the place of the secret does not.
bool is_secret_option(std::string_view word) {
  std::size_t dashes = 0;
  while (dashes < word.size() && dashes < 2 && word[dashes] == '-') ++dashes;
  if (dashes == 0 || word.find('=') != std::string_view::npos) return false;
  const std::string name = ascii_lower(word.substr(dashes));
  if (name.size() < 3 || name.starts_with("no-") || name.ends_with("stdin") || name.ends_with("file") ||
      name.ends_with("prompt"))
    return false;
  return names_secret(name);
}

// A .pgpass line, host:port:database:user:password, the port a number or "*": the start of the
// password, or npos.
std::size_t pgpass_password(std::string_view word) {
  std::size_t colons[4], n = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != ':') continue;
    if (n == 4) return std::string_view::npos;
    colons[n++] = i;
  }
  if (n != 4 || colons[0] == 0 || colons[3] + 1 >= word.size()) return std::string_view::npos;
  const std::string_view host = word.substr(0, colons[0]);
  const std::string_view port = word.substr(colons[0] + 1, colons[1] - colons[0] - 1);
  if (host.find('/') != std::string_view::npos || port.empty() || port.size() > 5) return std::string_view::npos;
  if (port != "*" && !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string_view::npos;
  return colons[3] + 1;
}

}  // namespace

// Words split at blanks; what a program name asks of its options holds to the end of the line.
void redact_command_lines(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  const auto mask = [&](std::size_t begin, std::size_t end) {
    if (end > begin && begin >= w.done() && !is_masked(text, begin, m)) w.replace(begin, end, m.value);
  };
  // The end of the value that starts at `at`: a quoted one runs to its closing quote on the
  // line, a bare one to the next blank.
  const auto value_end = [&](std::size_t at) {
    std::size_t e = at;
    if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
      const char quote = text[at];
      e = at + 1;
      while (e < text.size() && text[e] != quote && text[e] != '\n') ++e;
      return e < text.size() && text[e] == quote ? e + 1 : e;
    }
    while (e < text.size() && !is_blank(text[e]) && text[e] != '\n' && text[e] != '\r') ++e;
    return e;
  };
  // A quoted value keeps its quotes in view.
  const auto mask_value = [&](std::size_t begin, std::size_t end) {
    if (end > begin + 1 && (text[begin] == '\'' || text[begin] == '"')) {
      const bool closed = text[end - 1] == text[begin] && end - begin >= 2;
      mask(begin + 1, closed ? end - 1 : end);
    } else {
      mask(begin, end);
    }
  };
  Tool tool = Tool::None;
  Next next = Next::None;
  std::size_t auth_first = std::string_view::npos, auth_first_end = 0;
  const auto end_line = [&] {
    if (next == Next::Auth && auth_first != std::string_view::npos) mask(auth_first, auth_first_end);
    tool = Tool::None;
    next = Next::None;
    auth_first = std::string_view::npos;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      end_line();
      ++i;
      continue;
    }
    if (is_blank(c) || c == '\r') {
      ++i;
      continue;
    }
    std::size_t end = value_end(i);
    const std::string_view word = text.substr(i, end - i);
    if (next == Next::Secret) {
      next = Next::None;
      if (word.front() != '-') mask_value(i, end);
      i = end;
      continue;
    }
    if (next == Next::UserPass) {
      next = Next::None;
      if (const std::size_t colon = word.find(':'); colon != std::string_view::npos) mask(i + colon + 1, end);
      i = end;
      continue;
    }
    if (next == Next::Auth) {
      if (auth_first == std::string_view::npos) {
        auth_first = i;
        auth_first_end = end;
      } else {
        mask_value(i, end);  // AUTH user password
        next = Next::None;
        auth_first = std::string_view::npos;
      }
      i = end;
      continue;
    }
    if (const Tool t = tool_of(word); t != Tool::None) {
      tool = t;
    } else if (tool == Tool::Docker && word == "login") {
      tool = Tool::DockerLogin;
    } else if (word == "AUTH") {
      next = Next::Auth;
    } else if (ascii_iequals(word, "requirepass") || ascii_iequals(word, "masterauth")) {
      next = Next::Secret;  // the server's password settings
    } else if (word.size() > 3 && word[0] == '-' && word[1] == 'p' && (word[2] == '\'' || word[2] == '"')) {
      // -p'X': a password glued to its option, quoted (blanks and all); the rest of the word
      // goes with it
      const std::size_t quoted_end = value_end(i + 2);
      mask_value(i + 2, quoted_end);
      end = std::max(end, quoted_end);
    } else if (word == "-p" && (tool == Tool::Sshpass || tool == Tool::DockerLogin)) {
      next = Next::Secret;
    } else if (word.size() > 2 && word.starts_with("-p") && (tool == Tool::Mysql || tool == Tool::Sshpass)) {
      mask(i + 2, end);  // -pX
    } else if (word == "-a" && tool == Tool::RedisCli) {
      next = Next::Secret;
    } else if (tool == Tool::Curl && (word == "-u" || word == "--user")) {
      next = Next::UserPass;
    } else if (tool == Tool::Curl && (word.starts_with("--user=") || (word.size() > 2 && word.starts_with("-u")))) {
      const std::size_t from = word[1] == '-' ? 7 : 2;
      if (const std::size_t colon = word.find(':', from); colon != std::string_view::npos) mask(i + colon + 1, end);
    } else if (is_secret_option(word)) {
      next = Next::Secret;
    } else if (const std::size_t at = pgpass_password(word); at != std::string_view::npos) {
      mask(i + at, end);
    }
    i = end;
  }
  end_line();
  w.finish(s);
}

}  // namespace calderix::secret_rules
