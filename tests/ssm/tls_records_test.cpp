// Our TLS 1.3 records against OpenSSL's own server, in memory: a client SSL makes the handshake,
// the records take over, and what they seal must read back in the server and what the server
// writes must open here, through every suite, key updates either way, the end of the stream
// and records that are damaged or out of place.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "ssm/tls_records.hpp"

namespace calderix::ssm {
namespace {

using Opened = TlsRecords::Opened;

// 13 is odd, so i * 13 alone repeats every 256 bytes and every 16384-byte stretch would look the
// same. The i / 509 term breaks that: byte 16384 is the seed plus 32, where byte 0 is the seed
// itself, so records that are swapped, lost or doubled show up in a comparison.
std::string pattern(std::size_t n, char seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(seed + i * 13 + i / 509);
  return out;
}

// A throwaway server key and self-signed certificate.
struct ServerIdentity {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  ServerIdentity() {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed. The signature
    // covers every field set above, so signing has to come last.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  ~ServerIdentity() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// OpenSSL's key log callback gets only the SSL and the line, so the secrets to fill are found
// through the SSL's app data. That pointer must be set before the handshake starts, or the cast
// yields null.
void keep_line(const SSL* ssl, const char* line) {
  static_cast<TrafficSecrets*>(SSL_get_app_data(ssl))->take_line(line);
}

// Empties the BIO: the loop ends when a read gives nothing more, so a BIO with nothing in it
// yields an empty string.
std::string drain(BIO* bio) {
  std::string out;
  char chunk[16384];
  for (int n; (n = BIO_read(bio, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  return out;
}

// The server and a client whose records are ours once the handshake is done. What the server
// sends towards the client from then on collects in wire.
class Connection {
 public:
  explicit Connection(const char* suite = nullptr, int max_version = TLS1_3_VERSION,
                      std::uint64_t records_per_key = TlsRecords::kRecordsPerKey) {
    // Made once and shared by every Connection in the process, so the key is generated a single
    // time.
    static const ServerIdentity identity;
    server_ctx_ = SSL_CTX_new(TLS_server_method());
    client_ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_use_certificate(server_ctx_, identity.cert);
    SSL_CTX_use_PrivateKey(server_ctx_, identity.key);
    SSL_CTX_set_max_proto_version(server_ctx_, max_version);
    if (suite) SSL_CTX_set_ciphersuites(server_ctx_, suite);
    SSL_CTX_set_verify(client_ctx_, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_keylog_callback(client_ctx_, keep_line);
    server_ = SSL_new(server_ctx_);
    client_ = SSL_new(client_ctx_);
    SSL_set_app_data(client_, &secrets_);
    to_server_ = BIO_new(BIO_s_mem());
    from_server_ = BIO_new(BIO_s_mem());
    // The SSL takes ownership of both BIOs. The members stay as plain pointers for feeding and
    // draining, and are valid only until SSL_free, which is why the destructor does not free them.
    SSL_set_bio(server_, to_server_, from_server_);
    to_client_ = BIO_new(BIO_s_mem());
    from_client_ = BIO_new(BIO_s_mem());
    SSL_set_bio(client_, to_client_, from_client_);
    SSL_set_accept_state(server_);
    SSL_set_connect_state(client_);
    // Each round moves one flight each way by hand. In TLS 1.3 the client's hello goes up and the
    // server's flight comes down in the first round; in the second the client finishes, its
    // Finished goes up, and what the server then writes goes to wire. The limit of ten turns a
    // handshake that cannot finish into handshaken() == false instead of an endless loop.
    for (int round = 0; round < 10 && !client_done_; ++round) {
      client_done_ = SSL_do_handshake(client_) == 1;
      const std::string up = drain(from_client_);
      BIO_write(to_server_, up.data(), static_cast<int>(up.size()));
      (void)SSL_do_handshake(server_);
      const std::string down = drain(from_server_);
      if (client_done_) wire += down;  // after the client's Finished: the records' to open
      else BIO_write(to_client_, down.data(), static_cast<int>(down.size()));
    }
    if (client_done_) records = TlsRecords::take_over(client_, secrets_, records_per_key);
  }
  ~Connection() {
    SSL_free(server_);
    SSL_free(client_);
    SSL_CTX_free(server_ctx_);
    SSL_CTX_free(client_ctx_);
  }

  bool handshaken() const { return client_done_; }
  const TrafficSecrets& secrets() const { return secrets_; }
  SSL* server() { return server_; }

  // What the server reads of bytes (records we sealed); anything it writes back joins wire.
  std::string server_reads(std::string_view bytes) {
    BIO_write(to_server_, bytes.data(), static_cast<int>(bytes.size()));
    std::string got;
    char chunk[16384];
    std::size_t n = 0;
    while (SSL_read_ex(server_, chunk, sizeof chunk, &n) == 1) got.append(chunk, n);
    // The read loop stops on its first failing call, and this asks why. Running out of input is
    // the normal reason; anything else counts as a failure, a close_notify from our side included.
    server_failed_ = SSL_get_error(server_, 0) != SSL_ERROR_WANT_READ;
    wire += drain(from_server_);
    return got;
  }
  bool server_failed() const { return server_failed_; }

  void server_writes(std::string_view plain) {
    std::size_t n = 0;
    ASSERT_EQ(SSL_write_ex(server_, plain.data(), plain.size(), &n), 1);
    wire += drain(from_server_);
  }

  // Opens wire in pieces of step bytes, as socket reads would bring it; the last result.
  Opened open_wire(std::string& out, std::size_t step = 1000) {
    // Holds the bytes not yet consumed: open reports in used how far it got, and the start of an
    // unfinished record stays here until the next piece completes it. Step must be above 0, or the
    // loop would not advance.
    std::string buffer;
    ByteBuffer plain;
    Opened last = Opened::More;
    for (std::size_t at = 0; at < wire.size() && last == Opened::More; at += step) {
      buffer += wire.substr(at, step);
      std::size_t used = 0;
      last = records->open(buffer, used, plain);
      buffer.erase(0, used);
    }
    // Whatever lay behind the record that ended the loop is dropped too. Plain text opened before
    // that point is still appended to out, which is not cleared here, so tests that reuse it clear
    // it themselves.
    wire.clear();
    out.append(plain.view());
    return last;
  }

  // Null unless the handshake finished and take_over accepted it; tests assert it before use,
  // since open_wire dereferences it unchecked.
  std::unique_ptr<TlsRecords> records;
  std::string wire;

 private:
  SSL_CTX *server_ctx_ = nullptr, *client_ctx_ = nullptr;
  SSL *server_ = nullptr, *client_ = nullptr;
  BIO *to_server_ = nullptr, *from_server_ = nullptr, *to_client_ = nullptr, *from_client_ = nullptr;
  // The client's app data points at this member, so it has to live as long as client_ does.
  TrafficSecrets secrets_;
  bool client_done_ = false, server_failed_ = false;
};

std::string seal(TlsRecords& records, std::string_view plain) {
  ByteBuffer out;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(records.seal(plain, out));
  return std::string(out.view());
}

// The records in bytes, by their headers.
std::size_t count_records(std::string_view bytes) {
  std::size_t n = 0;
  while (bytes.size() >= 5) {
    // The length is big-endian in the last two header bytes and leaves out the header: 0x00 0x32
    // is 50, a record of 55 bytes in all. A final record that is cut short still counts as one;
    // fewer than 5 bytes left over count as none.
    const std::size_t length = (static_cast<unsigned char>(bytes[3]) << 8) | static_cast<unsigned char>(bytes[4]);
    bytes.remove_prefix(std::min(bytes.size(), 5 + length));
    ++n;
  }
  return n;
}

TEST(TlsRecords, EverySuiteCarriesBothWaysWhole) {
  for (const char* suite : {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
    SCOPED_TRACE(suite);
    Connection c(suite);
    ASSERT_TRUE(c.handshaken());
    ASSERT_TRUE(c.records);
    EXPECT_FALSE(c.secrets().complete()) << "the secrets are wiped once taken";
    // Both sizes end in a partial record, so full records and a short last one are covered in each
    // direction.
    const std::string up = pattern(5 * TlsRecords::kMaxPlain + 321, 'a'), down = pattern(3 * 16384 + 7, 'q');
    EXPECT_TRUE(c.server_reads(seal(*c.records, up)) == up);
    EXPECT_FALSE(c.server_failed());
    c.server_writes(down);
    c.server_writes("");
    c.server_writes("x");
    std::string got;
    // The server's session tickets came first on the wire: they are read and passed over.
    EXPECT_EQ(c.open_wire(got, 777), Opened::More);
    EXPECT_TRUE(got == down + "x") << got.size();
  }
}

TEST(TlsRecords, OnlyTls13IsTakenOver) {
  Connection c(nullptr, TLS1_2_VERSION);
  ASSERT_TRUE(c.handshaken());
  EXPECT_FALSE(c.records);
}

TEST(TlsRecords, AKeyUpdateThePeerAsksForIsAnsweredBeforeTheNextRecord) {
  Connection c;
  ASSERT_TRUE(c.records);
  std::string got;
  // This only schedules the update; the server sends it with its next write, ahead of the data.
  // That is why nothing is pending until the wire has been opened.
  ASSERT_EQ(SSL_key_update(c.server(), SSL_KEY_UPDATE_REQUESTED), 1);
  c.server_writes("after the update");
  EXPECT_FALSE(c.records->answer_pending());
  EXPECT_EQ(c.open_wire(got), Opened::More);
  EXPECT_EQ(got, "after the update");
  EXPECT_TRUE(c.records->answer_pending());
  const std::string sealed = seal(*c.records, "reply");
  EXPECT_FALSE(c.records->answer_pending());
  EXPECT_EQ(count_records(sealed), 2u) << "our key update, then the data";
  EXPECT_EQ(c.server_reads(sealed), "reply");
  EXPECT_FALSE(c.server_failed());
  // Both sides use their new keys from here on.
  c.server_writes("again");
  got.clear();
  EXPECT_EQ(c.open_wire(got), Opened::More);
  EXPECT_EQ(got, "again");
  EXPECT_EQ(c.server_reads(seal(*c.records, "and again")), "and again");
  // An update the peer does not ask for changes only its own key.
  ASSERT_EQ(SSL_key_update(c.server(), SSL_KEY_UPDATE_NOT_REQUESTED), 1);
  c.server_writes("quiet");
  got.clear();
  EXPECT_EQ(c.open_wire(got), Opened::More);
  EXPECT_EQ(got, "quiet");
  EXPECT_FALSE(c.records->answer_pending());
}

TEST(TlsRecords, TheWriterChangesItsKeyAtItsBound) {
  Connection c(nullptr, TLS1_3_VERSION, 4);
  ASSERT_TRUE(c.records);
  const std::string up = pattern(20 * TlsRecords::kMaxPlain + 5, 'k');
  const std::string sealed = seal(*c.records, up);
  // 21 records of data and a key update after every 4 records (the updates count as records).
  EXPECT_GE(count_records(sealed), 21u + 5u);
  EXPECT_TRUE(c.server_reads(sealed) == up);
  EXPECT_FALSE(c.server_failed());
}

TEST(TlsRecords, TheEndOfTheStreamComesAfterTheBytesBeforeIt) {
  Connection c;
  ASSERT_TRUE(c.records);
  c.server_writes("last words");
  // 0 is a success here: close_notify has been sent and the peer's has not come back. The alert
  // goes straight to the server's write BIO, so it is drained into wire by hand.
  ASSERT_GE(SSL_shutdown(c.server()), 0);
  c.wire += drain(SSL_get_wbio(c.server()));
  std::string got;
  // Pieces of 3 bytes split even the 5-byte headers.
  EXPECT_EQ(c.open_wire(got, 3), Opened::Closed);
  EXPECT_EQ(got, "last words");
}

TEST(TlsRecords, RecordsThatAreDamagedOrOutOfPlaceFail) {
  struct Case {
    const char* name;
    void (*spoil)(std::string& wire);
  };
  // Each spoiler works on the 55-byte record below. Index 55 - 20 = 35 is in the cipher text (5 to
  // 38), ahead of the tag (39 to 54). The length 0x32 becomes 0x30, shorter rather than longer, so
  // the record looks complete and must fail instead of waiting for more. 0x4800 is 18432, above
  // TLS 1.3's limit of 16384 + 256. The inserted records stand before a good one, which must not
  // be opened either.
  const Case cases[] = {
      {"a byte of the cipher text changed", [](std::string& w) { w[w.size() - 20] ^= 1; }},
      {"the tag changed", [](std::string& w) { w.back() ^= 0x80; }},
      {"the header's length changed", [](std::string& w) { w[4] ^= 0x02; }},
      {"the header's version changed", [](std::string& w) { w[2] ^= 0x01; }},
      {"a change_cipher_spec record", [](std::string& w) { w.insert(0, "\x14\x03\x03\x00\x01\x01", 6); }},
      {"a record longer than the protocol allows",
       [](std::string& w) { w.insert(0, std::string("\x17\x03\x03\x48\x00", 5) + std::string(0x4800, 'z')); }},
      {"a record too short for its tag", [](std::string& w) { w.insert(0, std::string("\x17\x03\x03\x00\x05zzzzz", 10)); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Connection c;
    ASSERT_TRUE(c.records);
    // This first exchange also takes the session tickets off the wire, leaving the next write
    // alone there for the size check and the spoilers' indexes.
    c.server_writes("before");
    std::string got;
    ASSERT_EQ(c.open_wire(got), Opened::More);
    ASSERT_EQ(got, "before");
    c.server_writes(pattern(33, 'd'));  // one record of 5 + 33 + 1 + 16 = 55 bytes
    ASSERT_EQ(c.wire.size(), 55u);
    k.spoil(c.wire);
    got.clear();
    // A step larger than any of the spoiled wires brings everything in one piece.
    EXPECT_EQ(c.open_wire(got, 100000), Opened::Failed);
    EXPECT_EQ(got, "") << "nothing of a record that fails is handed on";
  }
}

TEST(TlsRecords, OnlyTheTwoApplicationSecretsAreKept) {
  struct Case {
    const char* line;
    bool taken;
  };
  const std::string secret(64, 'a');
  // Label, client random, then the secret in hex of either case. A character that is not hex, an
  // odd number of digits and an empty secret are each refused, even under a wanted label.
  const Case cases[] = {
      {"CLIENT_TRAFFIC_SECRET_0 00ff 0102030405", true},
      {"SERVER_TRAFFIC_SECRET_0 00ff A0B1c2", true},
      {"CLIENT_HANDSHAKE_TRAFFIC_SECRET 00ff 0102", false},
      {"EXPORTER_SECRET 00ff 0102", false},
      {"CLIENT_TRAFFIC_SECRET_0 00ff 01g2", false},
      {"CLIENT_TRAFFIC_SECRET_0 00ff 012", false},
      {"CLIENT_TRAFFIC_SECRET_0 00ff ", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    TrafficSecrets secrets;
    EXPECT_EQ(secrets.take_line(k.line), k.taken);
  }
  TrafficSecrets both;
  EXPECT_TRUE(both.take_line("CLIENT_TRAFFIC_SECRET_0 00 0102"));
  EXPECT_FALSE(both.complete());
  EXPECT_TRUE(both.take_line("SERVER_TRAFFIC_SECRET_0 00 ff"));
  EXPECT_TRUE(both.complete());
  // The secrets are kept as decoded bytes, not as hex text.
  EXPECT_EQ(both.client, std::string("\x01\x02", 2));
  EXPECT_EQ(both.server, "\xff");
  both.wipe();
  EXPECT_FALSE(both.complete());
}

}  // namespace
}  // namespace calderix::ssm
