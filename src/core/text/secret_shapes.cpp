// The classifier's rules that know a secret by its shape rather than by a name before it: the
// value shapes of the common providers' tokens and links, passwords on command lines, and the
// quick test of whether any rule of the classifier can apply to a text at all. Each rule is
// one walk over the text.
#include <cstring>

#include <algorithm>

#include "core/text/ascii.hpp"
#include "core/text/secret_rules.hpp"

namespace calderix::secret_rules {

namespace {

enum class Body {
  Alnum,           // letters and digits
  AlnumUnderscore, // and "_"
  Base64Url,       // letters, digits, "-" and "_"
  AlnumDash,       // letters, digits and "-"
  LinkPath,        // letters, digits, "/", "-" and "_"
};

bool in_body(Body body, char c) {
  switch (body) {
    case Body::Alnum: return is_alnum(c);
    case Body::AlnumUnderscore: return is_alnum(c) || c == '_';
    case Body::Base64Url: return is_base64url_char(c);
    case Body::AlnumDash: return is_alnum(c) || c == '-';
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

// The one table of value shapes.
constexpr ValueShape kValueShapes[] = {
    {"ghp_", 20, Body::Alnum, "GitHub personal access token"},
    {"gho_", 20, Body::Alnum, "GitHub OAuth access token"},
    {"ghu_", 20, Body::Alnum, "GitHub user-to-server token"},
    {"ghs_", 20, Body::Alnum, "GitHub server-to-server (app installation) token"},
    {"ghr_", 20, Body::Alnum, "GitHub refresh token"},
    {"github_pat_", 22, Body::AlnumUnderscore, "GitHub fine-grained personal access token"},
    {"sk_live_", 16, Body::Alnum, "Stripe live secret key"},
    {"rk_live_", 16, Body::Alnum, "Stripe live restricted key"},
    {"AIza", 30, Body::Base64Url, "Google API key"},
    {"xoxb-", 10, Body::AlnumDash, "Slack bot token"},
    {"xoxp-", 10, Body::AlnumDash, "Slack user token"},
    {"xapp-", 10, Body::AlnumDash, "Slack app-level token"},
    {"hvs.", 20, Body::Base64Url, "HashiCorp Vault service token"},
    {"hvb.", 20, Body::Base64Url, "HashiCorp Vault batch token"},
    {"hooks.slack.com/services/", 8, Body::LinkPath, "Slack incoming webhook: the link is the credential"},
    {"hooks.slack.com/workflows/", 8, Body::LinkPath, "Slack workflow webhook: the link is the credential"},
};

// The first bytes of the table's prefixes, so the walk looks closer only there.
bool opens_shape(char c) { return c == 'g' || c == 's' || c == 'r' || c == 'A' || c == 'x' || c == 'h'; }

}  // namespace

void redact_value_shapes(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!opens_shape(text[i]) || (i > 0 && is_alnum(text[i - 1]))) continue;
    for (const ValueShape& shape : kValueShapes) {
      if (shape.prefix[0] != text[i] || text.size() - i < shape.prefix.size() ||
          std::memcmp(text.data() + i, shape.prefix.data(), shape.prefix.size()) != 0)
        continue;
      const std::size_t begin = i + shape.prefix.size();
      std::size_t end = begin;
      while (end < text.size() && in_body(shape.body, text[end])) ++end;
      if (end - begin < shape.min_body || is_masked(text, begin, m)) break;
      w.replace(begin, end, m.value);
      i = end - 1;
      break;
    }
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

// --- the quick test ---

namespace {

// The end (one past its last letter) of `word` read folded (letters and digits, lower case)
// from `at`, or npos.
inline std::size_t folded_end(std::string_view t, std::size_t at, std::string_view word) {
  std::size_t k = 0, i = at;
  for (; i < t.size() && k < word.size(); ++i) {
    if (!is_alnum(t[i])) continue;
    if (lower(t[i]) != word[k]) return std::string_view::npos;
    ++k;
  }
  return k == word.size() ? i : std::string_view::npos;
}

// What the rules by name need after a secret-named name, looked at once per word (words end at
// a blank or a line feed, as the word rule splits them): a separator later in the word ("=",
// ":", ",", ">", a tab, "%", "{", "[", a backslash), or after the word a word that opens with "="
// or ":" or is a long base64 word; and an option ("-…") takes the next word whatever it is.
class NameFollowers {
 public:
  explicit NameFollowers(std::string_view t) : t_(t) {}
  // Whether a rule by name may act on a secret word in the word that starts at `word_start`,
  // whose last letter is just before `end`.
  bool may_act(std::size_t word_start, std::size_t end) {
    if (word_start != known_start_) look_at_word(word_start);
    return t_[word_start] == '-' || (last_separator_ != std::string_view::npos && last_separator_ >= end) ||
           after_ok_;
  }

 private:
  void look_at_word(std::size_t ws) {
    known_start_ = ws;
    last_separator_ = std::string_view::npos;
    std::size_t we = ws;
    for (; we < t_.size() && t_[we] != ' ' && t_[we] != '\n'; ++we) {
      switch (t_[we]) {
        case '=': case ':': case ',': case '>': case '\t': case '%': case '{': case '[': case '\\':
          last_separator_ = we;
          break;
        default:
          break;
      }
    }
    std::size_t j = we;
    while (j < t_.size() && (t_[j] == ' ' || t_[j] == '\n' || t_[j] == '\r' || t_[j] == '\t')) ++j;
    std::size_t e = j;
    while (e < t_.size() && e - j < 20 && is_base64_char(t_[e])) ++e;
    after_ok_ = (j < t_.size() && (t_[j] == '=' || t_[j] == ':')) || e - j >= 20;
  }

  std::string_view t_;
  std::size_t known_start_ = std::string_view::npos;
  std::size_t last_separator_ = std::string_view::npos;
  bool after_ok_ = false;
};

// Words whose presence, in the text read as folded to lower-case letters and digits, lets a rule
// apply. The secret words and whole secret names count only where a rule by name can act on
// them (NameFollowers); the authorization schemes, the pair form's member names, SecureString,
// the programs and settings the command-line rule knows and the table's prefixes count
// wherever they are. Found by first letter.
// Every word folded_has_trigger looks for, by its first two letters: a pair no word opens with
// is passed over at once, which is nearly every pair of letters in a text.
constexpr std::string_view kTriggerOpenings[] = {
    "aiza", "access", "account", "apikey", "auth", "bearer", "basic", "curl", "cli", "cookie", "credential",
    "docker", "ghp", "gho", "ghu", "ghs", "ghr", "githubpat", "hvs", "hvb", "hooksslack", "key", "mysql",
    "mariadb", "masterauth", "name", "pass", "plaintext", "privatekey", "pwd", "rklive", "requirepass", "sklive",
    "securestring", "sshpass", "secret", "session", "sig", "type", "token", "value", "xox", "xapp"};

struct OpeningPairs {
  bool pair[26][26] = {};
  constexpr OpeningPairs() {
    for (std::string_view w : kTriggerOpenings) pair[w[0] - 'a'][w[1] - 'a'] = true;
  }
};
constexpr OpeningPairs kOpeningPairs;

// The letter's place in the alphabet, lower or upper case; -1 for any other byte.
inline int letter_index(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

bool folded_has_trigger(std::string_view n) {
  NameFollowers followers(n);
  std::size_t word_start = 0;
  // The second letter, where it follows the first at once (0: look further in folded_end):
  // most candidates end there.
  char second = 0;
  const auto always = [&](std::size_t i, std::string_view w) {
    return (second == 0 || second == w[1]) && folded_end(n, i, w) != std::string_view::npos;
  };
  const auto named = [&](std::size_t i, std::string_view w) {
    if (second != 0 && second != w[1]) return false;
    const std::size_t end = folded_end(n, i, w);
    return end != std::string_view::npos && followers.may_act(word_start, end);
  };
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int first = letter_index(n[i]);
    if (first < 0) {
      // A word starts after any blank (the command-line rule splits at tabs too); what follows
      // it is looked at up to the next space or line feed, as far as the word rule reads.
      if (n[i] == ' ' || n[i] == '\n' || n[i] == '\t' || n[i] == '\r') word_start = i + 1;
      continue;
    }
    if (i + 1 >= n.size()) break;  // every word below has two letters or more
    if (is_alnum(n[i + 1])) {
      const int next = letter_index(n[i + 1]);
      if (next < 0 || !kOpeningPairs.pair[first][next]) continue;
      second = lower(n[i + 1]);
    } else {
      second = 0;  // the second letter lies further on
    }
    switch (lower(n[i])) {
      case 'a':
        if (always(i, "aiza") || named(i, "access") || named(i, "account") || named(i, "apikey") || named(i, "auth"))
          return true;
        break;
      case 'b':
        if (always(i, "bearer") || always(i, "basic")) return true;
        break;
      case 'c':
        if (always(i, "curl") || always(i, "cli") || named(i, "cookie") || named(i, "credential")) return true;
        break;
      case 'd':
        if (always(i, "docker")) return true;
        break;
      case 'g':
        if (always(i, "ghp") || always(i, "gho") || always(i, "ghu") || always(i, "ghs") || always(i, "ghr") ||
            always(i, "githubpat"))
          return true;
        break;
      case 'h':
        if (always(i, "hvs") || always(i, "hvb") || always(i, "hooksslack")) return true;
        break;
      case 'k':
        if (always(i, "key")) return true;
        break;
      case 'm':
        if (always(i, "mysql") || always(i, "mariadb") || always(i, "masterauth")) return true;
        break;
      case 'n':
        if (always(i, "name")) return true;
        break;
      case 'p':
        if (named(i, "pass") || named(i, "plaintext") || named(i, "privatekey") || named(i, "pwd")) return true;
        break;
      case 'r':
        if (always(i, "rklive") || always(i, "requirepass")) return true;
        break;
      case 's':
        if (always(i, "sklive") || always(i, "securestring") || always(i, "sshpass") || named(i, "secret") || named(i, "session") ||
            named(i, "sig"))
          return true;
        break;
      case 't':
        if (always(i, "type") || named(i, "token")) return true;
        break;
      case 'v':
        if (always(i, "value")) return true;
        break;
      case 'x':
        if (always(i, "xox") || always(i, "xapp")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Openings that are no letters: "://" (URL passwords, signed links), an access-key "IA", a
// web token's "eyJ", a key block's dashes, escapes that may hide a name's letters, a quoted
// password glued to "-p", a word with four colons (.pgpass lines), Valkey's "AUTH" and any
// "<" (XML elements).
bool raw_has_trigger(std::string_view t) {
  std::size_t colons = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const char d = i + 1 < t.size() ? t[i + 1] : '\0';
    switch (c) {
      case ':':
        if (++colons >= 4 || (d == '/' && i + 2 < t.size() && t[i + 2] == '/')) return true;
        break;
      case 'I':
        if (d == 'A') return true;
        break;
      case 'A':
        if (t.compare(i, 4, "AUTH") == 0) return true;  // Valkey's command, whatever follows it
        break;
      case '<':
        return true;  // an element whose name is secret hides its content, whatever follows the name
      case 'e':
        if (d == 'y' && i + 2 < t.size() && t[i + 2] == 'J') return true;
        break;
      case '-':
        if (d == '-' || (d == 'p' && i + 2 < t.size() && (t[i + 2] == '\'' || t[i + 2] == '"'))) return true;
        break;
      case '%':
        if (is_hex(d)) return true;
        break;
      case '\\':
        if (d == 'u') return true;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        colons = 0;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

bool may_hold_secret_text(std::string_view text) { return raw_has_trigger(text) || folded_has_trigger(text); }

}  // namespace calderix::secret_rules
