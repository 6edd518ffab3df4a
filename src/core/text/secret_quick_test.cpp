// The classifier's quick test: whether any of its rules can change a text at all, in one walk
// over it. A text it waves through is handed back as it came, so every rule's opening must be
// among the triggers here (the fuzz targets hold the two to agreeing); this is most of the
// classifier's cost on the ordinary lines of a log or a Terraform run.
#include "core/text/secret_rules.hpp"

namespace calderix::secret_rules {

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
// them (NameFollowers); the authorization schemes, the pair form's member names, SecureString and
// the programs and settings the command-line rule knows count wherever they are. Found by first
// letter. (The value shapes' prefixes are exact: raw_has_trigger looks for them as they stand.)
// Every word folded_has_trigger looks for, by its first two letters: a pair no word opens with
// is passed over at once, which is nearly every pair of letters in a text.
constexpr std::string_view kTriggerOpenings[] = {
    "access", "account", "apikey", "auth", "bearer", "basic", "curl", "cli", "cookie", "credential", "docker",
    "key", "mysql", "mariadb", "masterauth", "name", "pass", "plaintext", "privatekey", "pwd", "requirepass",
    "securestring", "sshpass", "secret", "session", "sig", "type", "token", "value"};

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
        if (named(i, "access") || named(i, "account") || named(i, "apikey") || named(i, "auth"))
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
        if (always(i, "requirepass")) return true;
        break;
      case 's':
        if (always(i, "securestring") || always(i, "sshpass") || named(i, "secret") || named(i, "session") ||
            named(i, "sig"))
          return true;
        break;
      case 't':
        if (always(i, "type") || named(i, "token")) return true;
        break;
      case 'v':
        if (always(i, "value")) return true;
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
// password glued to "-p", a word with four colons (.pgpass lines), Valkey's "AUTH", any "<"
// (XML elements), and a value shape's prefix at the start of a word.
bool raw_has_trigger(std::string_view t) {
  std::size_t colons = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const char d = i + 1 < t.size() ? t[i + 1] : '\0';
    if (may_open_value_shape(t, i) && value_shape_opens_at(t, i)) return true;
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
