/*
 * Seals and opens TLS 1.3 records with keys derived from the connection's two traffic secrets.
 * TrafficSecrets collects them, take_over turns them into one Direction for writing and one for
 * reading, and from then on seal and open each count their own records, in step with the peer.
 * Handshake bytes met by open gather in handshake_ until a message is whole; a KeyUpdate among
 * them changes the read key and may set answer_wanted_, which the next seal answers. After a
 * failure in either direction its key and count may no longer match the peer's, so it cannot be
 * resumed.
 */
#include "ssm/tls_records.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/ssl.h>

#include <array>
#include <cstring>

#include "core/text/hex.hpp"

namespace calderix::ssm {

namespace {

constexpr unsigned char kApplicationData = 23, kHandshake = 22, kAlert = 21;
constexpr unsigned char kNewSessionTicket = 4, kKeyUpdate = 24;
constexpr std::size_t kHeader = 5, kTag = 16, kNonce = 12;
// The 256 bytes leave room for the content type, padding and tag, so 16640 is the largest length
// field that open accepts.
constexpr std::size_t kMaxCipherText = TlsRecords::kMaxPlain + 256;
// A post-handshake message larger than this is refused (a session ticket is far smaller).
constexpr std::size_t kMaxHandshakeMessage = 64 * 1024;

// hash_size is also the length of a traffic secret under the suite: take_over checks the collected
// secrets against it, and advance sizes the next secret by it.
struct Suite {
  std::uint16_t id;
  const char* digest;
  std::size_t hash_size, key_size;
  const EVP_CIPHER* (*cipher)();
};

constexpr std::array<Suite, 3> kSuites{{
    {0x1301, "SHA256", 32, 16, &EVP_aes_128_gcm},
    {0x1302, "SHA384", 48, 32, &EVP_aes_256_gcm},
    {0x1303, "SHA256", 32, 32, &EVP_chacha20_poly1305},
}};

// HKDF-Expand-Label(secret, label, "", n) of TLS 1.3 into out.
bool expand_label(const Suite& suite, std::string_view secret, std::string_view label, unsigned char* out,
                  std::size_t n) {
  // The info is the output length in two bytes, the label with its length in front, and an empty
  // context. For "key" with n = 16 it is 00 10, 09, "tls13 key", 00: 13 bytes.
  std::string info;
  info.push_back(static_cast<char>(n >> 8));
  info.push_back(static_cast<char>(n & 0xff));
  info.push_back(static_cast<char>(6 + label.size()));
  info.append("tls13 ");
  info.append(label);
  info.push_back('\0');  // no context
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) return false;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (ctx == nullptr) return false;
  int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(suite.digest), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  const bool ok = EVP_KDF_derive(ctx, out, n, params) == 1;
  EVP_KDF_CTX_free(ctx);
  return ok;
}

}  // namespace

TrafficSecrets::~TrafficSecrets() { wipe(); }

void TrafficSecrets::wipe() {
  if (!client.empty()) OPENSSL_cleanse(client.data(), client.size());
  if (!server.empty()) OPENSSL_cleanse(server.data(), server.size());
  client.clear();
  server.clear();
}

bool TrafficSecrets::take_line(std::string_view line) {
  // "<label> <client random in hex> <secret in hex>"
  std::string* into = nullptr;
  // The space belongs to the match, so a longer label that merely starts the same way is not
  // taken.
  if (line.starts_with("CLIENT_TRAFFIC_SECRET_0 ")) into = &client;
  else if (line.starts_with("SERVER_TRAFFIC_SECRET_0 ")) into = &server;
  else return false;
  const std::size_t last = line.rfind(' ');
  const std::string_view hex = line.substr(last + 1);
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * 64) return false;
  // Decoded aside and moved in only when every digit was good, so a malformed line leaves a secret
  // taken earlier as it was.
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      OPENSSL_cleanse(bytes.data(), bytes.size());
      return false;
    }
    bytes[i] = static_cast<char>(hi * 16 + lo);
  }
  if (!into->empty()) OPENSSL_cleanse(into->data(), into->size());
  *into = std::move(bytes);
  return true;
}

// One direction's protection: its traffic secret, the key and nonce derived from it, and the
// sequence number of its next record.
struct TlsRecords::Direction {
  const Suite* suite = nullptr;
  bool sealing = false;
  std::string secret;
  std::array<unsigned char, kNonce> iv{};
  std::uint64_t sequence = 0;
  EVP_CIPHER_CTX* ctx = nullptr;

  ~Direction() {
    EVP_CIPHER_CTX_free(ctx);
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    OPENSSL_cleanse(iv.data(), iv.size());
  }

  // Takes secret (wiped in the caller's copy) and derives the key and nonce from it.
  bool use(std::string& new_secret) {
    // Sized for the longest key; a suite with a 16-byte key fills and uses only the first half.
    std::array<unsigned char, 32> key{};
    bool ok = expand_label(*suite, new_secret, "key", key.data(), suite->key_size) &&
              expand_label(*suite, new_secret, "iv", iv.data(), iv.size());
    // The old secret may go only now: advance has already derived new_secret from it.
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret = std::move(new_secret);
    new_secret.clear();
    // Both peers count from zero again under a new key. Keeping the old count would give nonces
    // the peer does not expect.
    sequence = 0;
    if (ok) {
      if (ctx == nullptr) ctx = EVP_CIPHER_CTX_new();
      // Only cipher and key are set here; the nonce is left null because seal_one and open give a
      // new one for each record.
      ok = ctx != nullptr &&
           (sealing ? EVP_EncryptInit_ex(ctx, suite->cipher(), nullptr, key.data(), nullptr)
                    : EVP_DecryptInit_ex(ctx, suite->cipher(), nullptr, key.data(), nullptr)) == 1;
    }
    OPENSSL_cleanse(key.data(), key.size());
    return ok;
  }

  // The next traffic secret, after a key update.
  bool advance() {
    std::string next(suite->hash_size, '\0');
    if (!expand_label(*suite, secret, "traffic upd", reinterpret_cast<unsigned char*>(next.data()), next.size())) {
      OPENSSL_cleanse(next.data(), next.size());
      return false;
    }
    return use(next);
  }

  // XORs the sequence number, big-endian, into the last eight bytes of the iv. Sequence 1 changes
  // only out[11]; sequence 256 changes only out[10]. A repeated sequence under one key would
  // repeat the nonce, which breaks these ciphers.
  void nonce(unsigned char* out) const {
    std::memcpy(out, iv.data(), kNonce);
    for (int i = 0; i < 8; ++i) out[kNonce - 1 - i] ^= static_cast<unsigned char>(sequence >> (8 * i));
  }
};

// Defined here, where Direction is complete, as the unique_ptr members need.
TlsRecords::TlsRecords() = default;
TlsRecords::~TlsRecords() {
  if (!handshake_.empty()) OPENSSL_cleanse(handshake_.data(), handshake_.size());
}

std::unique_ptr<TlsRecords> TlsRecords::take_over(SSL* ssl, TrafficSecrets& secrets, std::uint64_t records_per_key) {
  std::unique_ptr<TlsRecords> records;
  const SSL_CIPHER* cipher = ssl ? SSL_get_current_cipher(ssl) : nullptr;
  const Suite* suite = nullptr;
  // Bytes still held inside OpenSSL would never reach open, and the read count, which starts at
  // zero, would then be wrong from the first record.
  if (cipher != nullptr && SSL_version(ssl) == TLS1_3_VERSION && SSL_has_pending(ssl) == 0 && secrets.complete()) {
    for (const Suite& s : kSuites) {
      if (s.id == SSL_CIPHER_get_protocol_id(cipher) && secrets.client.size() == s.hash_size &&
          secrets.server.size() == s.hash_size) {
        suite = &s;
      }
    }
  }
  if (suite != nullptr) {
    records.reset(new TlsRecords());
    // With a bound of zero the test in seal would hold even for a fresh key, and every piece would
    // be preceded by a key update.
    records->records_per_key_ = records_per_key == 0 ? 1 : records_per_key;
    records->write_ = std::make_unique<Direction>();
    records->read_ = std::make_unique<Direction>();
    records->write_->suite = records->read_->suite = suite;
    records->write_->sealing = true;
    // This is the client's end, so it writes under the client secret and reads under the server's.
    if (!records->write_->use(secrets.client) || !records->read_->use(secrets.server)) records.reset();
  }
  // Reached on success and refusal alike, so no secret stays with the caller even when OpenSSL
  // keeps the records.
  secrets.wipe();
  return records;
}

bool TlsRecords::seal_one(std::string_view content, unsigned char type, ByteBuffer& out) {
  Direction& d = *write_;
  // The length covers content, one type byte and the tag: 100 bytes of content give 117, and a
  // record of 122 with its header.
  const std::size_t length = content.size() + 1 + kTag;
  unsigned char* at = reinterpret_cast<unsigned char*>(out.grow(kHeader + length));
  at[0] = kApplicationData;
  at[1] = 0x03;
  at[2] = 0x03;
  at[3] = static_cast<unsigned char>(length >> 8);
  at[4] = static_cast<unsigned char>(length & 0xff);
  std::array<unsigned char, kNonce> nonce{};
  d.nonce(nonce.data());
  int n = 0;
  unsigned char* body = at + kHeader;
  // The header goes in first, with no output buffer, as data that is authenticated but not
  // encrypted, so it must be filled in by now. The real type is encrypted behind the content, and
  // the tag can be fetched only after the final call.
  const bool ok =
      EVP_EncryptInit_ex(d.ctx, nullptr, nullptr, nullptr, nonce.data()) == 1 &&
      EVP_EncryptUpdate(d.ctx, nullptr, &n, at, static_cast<int>(kHeader)) == 1 &&
      (content.empty() || EVP_EncryptUpdate(d.ctx, body, &n, reinterpret_cast<const unsigned char*>(content.data()),
                                            static_cast<int>(content.size())) == 1) &&
      EVP_EncryptUpdate(d.ctx, body + content.size(), &n, &type, 1) == 1 &&
      EVP_EncryptFinal_ex(d.ctx, body + content.size() + 1, &n) == 1 &&
      EVP_CIPHER_CTX_ctrl(d.ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTag), body + content.size() + 1) == 1;
  if (!ok) return false;
  ++d.sequence;
  return true;
}

bool TlsRecords::update_write_key(ByteBuffer& out) {
  // KeyUpdate, update_not_requested: the peer need not change its own key for ours.
  static constexpr unsigned char kMessage[] = {kKeyUpdate, 0, 0, 1, 0};
  if (!seal_one({reinterpret_cast<const char*>(kMessage), sizeof kMessage}, kHandshake, out)) return false;
  // The announcement has to leave under the old key, since the peer changes its key only after
  // reading it.
  return write_->advance();
}

bool TlsRecords::seal(std::string_view plain, ByteBuffer& out) {
  const std::size_t before = out.size();
  auto fail = [&] {
    // Takes back the bytes only; a sequence number or key that has already moved on stays so.
    out.shrink(out.size() - before);
    return false;
  };
  // The peer asked for our key to change: it changes before our next record.
  if (answer_wanted_.exchange(false, std::memory_order_acq_rel) && !update_write_key(out)) return fail();
  // Runs once even for empty plain, so that a due key update goes out without data. 40000 bytes
  // leave as pieces of 16384, 16384 and 7232.
  do {
    // With a bound of 2, pieces go out at sequences 0 and 1, the KeyUpdate at 2, and the next
    // piece at 0 under the new key.
    if (write_->sequence >= records_per_key_ && !update_write_key(out)) return fail();
    const std::string_view piece = plain.substr(0, kMaxPlain);
    plain.remove_prefix(piece.size());
    if (!piece.empty() && !seal_one(piece, kApplicationData, out)) return fail();
  } while (!plain.empty());
  return true;
}

TlsRecords::Opened TlsRecords::handshake_messages() {
  std::size_t at = 0;
  while (handshake_.size() - at >= 4) {
    const auto* h = reinterpret_cast<const unsigned char*>(handshake_.data() + at);
    // A three-byte big-endian length that leaves out the four header bytes: 04 00 00 c9 announces
    // 201 bytes, so the message takes 205.
    const std::size_t length = (std::size_t{h[1]} << 16) | (std::size_t{h[2]} << 8) | h[3];
    if (length > kMaxHandshakeMessage) return Opened::Failed;
    // The rest comes in a later record; the part in hand stays in handshake_.
    if (handshake_.size() - at - 4 < length) break;
    if (h[0] == kKeyUpdate) {
      // It must end its record: what follows is under the new key.
      if (length != 1 || h[4] > 1 || at + 5 != handshake_.size()) return Opened::Failed;
      if (!read_->advance()) return Opened::Failed;
      // The reader must not touch write_, which may be in use on another thread, so it only leaves
      // a note. Several requests before the next seal are met by one update.
      if (h[4] == 1) answer_wanted_.store(true, std::memory_order_release);
    } else if (h[0] != kNewSessionTicket) {
      // Nothing else may come after the handshake (no post-handshake authentication is offered).
      return Opened::Failed;
    }
    at += 4 + length;
  }
  if (at > 0) {
    OPENSSL_cleanse(handshake_.data(), at);
    handshake_.erase(0, at);
  }
  return Opened::More;
}

TlsRecords::Opened TlsRecords::open(std::string_view in, std::size_t& used, ByteBuffer& out) {
  used = 0;
  Direction& d = *read_;
  while (in.size() - used >= kHeader) {
    const auto* header = reinterpret_cast<const unsigned char*>(in.data() + used);
    const std::size_t length = (std::size_t{header[3]} << 8) | header[4];
    // Every protected record says application_data outside; anything else here is out of place.
    if (header[0] != kApplicationData || length > kMaxCipherText || length < kTag + 1) return Opened::Failed;
    // used still points at the start of this record, so the caller must offer it again with more
    // bytes behind it.
    if (in.size() - used - kHeader < length) break;
    const auto* body = header + kHeader;
    const std::size_t inner = length - kTag;
    const std::size_t before = out.size();
    // Room for the content, its type byte and any padding, decrypted in place at the end of out;
    // what is not application data is cut off below.
    auto* plain = reinterpret_cast<unsigned char*>(out.grow(inner));
    std::array<unsigned char, kNonce> nonce{};
    d.nonce(nonce.data());
    int n = 0;
    // The plain text is written before the tag is checked, so none of it may be used until the
    // final call succeeds.
    const bool ok =
        EVP_DecryptInit_ex(d.ctx, nullptr, nullptr, nullptr, nonce.data()) == 1 &&
        EVP_DecryptUpdate(d.ctx, nullptr, &n, header, static_cast<int>(kHeader)) == 1 &&
        EVP_DecryptUpdate(d.ctx, plain, &n, body, static_cast<int>(inner)) == 1 &&
        EVP_CIPHER_CTX_ctrl(d.ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTag),
                            const_cast<unsigned char*>(body + inner)) == 1 &&
        EVP_DecryptFinal_ex(d.ctx, plain + inner, &n) == 1;
    if (!ok) {
      out.shrink(out.size() - before);
      return Opened::Failed;
    }
    // Counted before the content is looked at: a KeyUpdate inside resets the sequence to zero, and
    // counting afterwards would make the first record under the new key fail.
    ++d.sequence;
    used += kHeader + length;
    // The content type is the last byte that is not padding.
    std::size_t end = inner;
    while (end > 0 && plain[end - 1] == 0) --end;
    // A record of nothing but zeros has no content type and is refused.
    if (end == 0 || end - 1 > kMaxPlain) {
      out.shrink(inner);
      return Opened::Failed;
    }
    const unsigned char type = plain[end - 1];
    const std::size_t content = end - 1;
    if (type == kApplicationData) {
      out.shrink(inner - content);
      continue;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(plain), content);
    Opened result = Opened::More;
    if (type == kHandshake && content > 0) {
      handshake_.append(bytes);
      result = handshake_messages();
    } else if (type == kAlert && content == 2) {
      // close_notify ends the stream; user_canceled is followed by it; any other alert is fatal.
      if (bytes[1] == 0) result = Opened::Closed;
      else if (static_cast<unsigned char>(bytes[1]) != 90) result = Opened::Failed;
    } else {
      result = Opened::Failed;
    }
    // These bytes, perhaps a session ticket, were never meant for the application. They are wiped
    // only now because bytes still pointed at them; handshake_ has its own copy.
    OPENSSL_cleanse(plain, inner);
    out.shrink(inner);
    if (result != Opened::More) return result;
  }
  return Opened::More;
}

}  // namespace calderix::ssm
