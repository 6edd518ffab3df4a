// The typed writes: the pages name one operation and its values, and the client builds the one
// command itself, checks it against a guard that admits only the shapes built here, reads the
// cache's reply into one sentence and describes the write for the activity log without its
// values. Nothing here touches a session or a cache.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "activity/activity_entry.hpp"
#include "core/codec/describe.hpp"
#include "valkey/resp.hpp"

namespace calderix::valkey {

struct FieldValue {
  codec::Data field;
  codec::Data value;
};
struct ScoredMember {
  codec::Data member;
  double score = 0;
};

enum class SetCondition { Nx, Xx };
enum class ListEnd { Left, Right };

struct TtlChange {
  enum class Kind { Keep, Clear, Ms } kind = Kind::Keep;
  std::uint64_t ms = 0;
  bool operator==(const TtlChange&) const = default;
};

struct PublishOp {
  std::string channel;
  codec::Data payload;
  bool sharded = false;
};
struct XaddOp {
  std::string key;
  std::vector<FieldValue> fields;
  bool create = false;
};
struct SetOp {
  std::string key;
  codec::Data value;
  TtlChange ttl;
  std::optional<SetCondition> condition;
};
struct HsetOp {
  std::string key;
  std::vector<FieldValue> fields;
};
struct HdelOp {
  std::string key;
  std::vector<codec::Data> fields;
};
struct PushOp {
  std::string key;
  ListEnd end = ListEnd::Right;
  std::vector<codec::Data> values;
};
struct SaddOp {
  std::string key;
  std::vector<codec::Data> members;
};
struct SremOp {
  std::string key;
  std::vector<codec::Data> members;
};
struct ZaddOp {
  std::string key;
  std::vector<ScoredMember> members;
};
struct ZremOp {
  std::string key;
  std::vector<codec::Data> members;
};
struct DeleteOp {
  std::string key;
};
struct ExpireOp {
  std::string key;
  std::uint64_t ttlMs = 0;
};
struct PersistOp {
  std::string key;
};

using WriteOp = std::variant<PublishOp, XaddOp, SetOp, HsetOp, HdelOp, PushOp, SaddOp, SremOp, ZaddOp, ZremOp, DeleteOp,
                             ExpireOp, PersistOp>;

// The built write.
struct WritePlan {
  std::vector<std::string> arguments;
  std::string key;           // the decoded key; the channel's bytes for a publish
  std::string audit_name;    // "valkey_set" ...
  std::string command_name;  // "SET" ...
  std::uint64_t value_bytes = 0;
  std::uint64_t item_count = 0;
  std::size_t operation = 0;  // the WriteOp alternative
  std::optional<SetCondition> condition;
};

inline constexpr std::size_t kMaxWriteItems = 100;
inline constexpr std::uint64_t kMaxWriteBytes = 8388608;
inline constexpr std::uint64_t kMaxValueBytes = 1048576;
inline constexpr std::uint64_t kMaxTtlMs = 4611686018427387903ULL;

// The bytes of one value; CacheError (request) for a value that is neither or both, too large
// or not Base64.
std::string value_bytes(const codec::Data& data);

// CacheError (request) with the sentence of the first check that fails.
WritePlan build_write_plan(const WriteOp& op);

// True only for the command shapes build_write_plan makes.
bool is_typed_write(const std::vector<std::string>& arguments);

// The shortest decimal text that reads back as the same number, without an exponent.
std::string score_text(double score);

struct WriteReply {
  std::optional<std::int64_t> count;
  std::string sentence;
  std::optional<std::string> id;
};
// What the cache's reply says the write did; CacheError (reply) when it says nothing was written.
WriteReply summarize_write_reply(const WritePlan& plan, const RespValue& reply);

// A permission failure gets the hint naming the command; every other failure passes unchanged.
std::string map_write_error_text(const WritePlan& plan, bool permission, std::string text);

std::string describe_write(const WritePlan& plan);
std::string key_display_text(std::string_view bytes);

struct WriteOutcome {
  std::string status;  // "success", "unknown" or "failed"
  std::optional<std::string> error;
};
activity::ActivityLogEntry write_audit_entry(const std::string& cache_arn, const std::string& cache_name,
                                             const std::string& user_id, const WritePlan& plan,
                                             const WriteOutcome& outcome, std::string timestamp);

}  // namespace calderix::valkey

template <>
struct calderix::codec::Enum<calderix::valkey::SetCondition> {
  static auto variants() {
    using C = calderix::valkey::SetCondition;
    return std::make_tuple(unit("nx", C::Nx), unit("xx", C::Xx));
  }
};
template <>
struct calderix::codec::Enum<calderix::valkey::ListEnd> {
  static auto variants() {
    using E = calderix::valkey::ListEnd;
    return std::make_tuple(unit("left", E::Left), unit("right", E::Right));
  }
};
template <>
struct calderix::codec::Enum<calderix::valkey::TtlChange> {
  static auto variants() {
    using T = calderix::valkey::TtlChange;
    return std::make_tuple(
        unit("keep", T{T::Kind::Keep, 0}), unit("clear", T{T::Kind::Clear, 0}),
        newtype<std::uint64_t>(
            "ms", +[](std::uint64_t ms) { return T{T::Kind::Ms, ms}; },
            +[](const T& t) -> std::optional<std::uint64_t> {
              if (t.kind == T::Kind::Ms) return t.ms;
              return std::nullopt;
            }));
  }
};

// Every record of a write refuses keys it does not know.
#define CALDERIX_VALKEY_STRICT_RECORD(Type, Name, ...) \
  template <>                                          \
  struct calderix::codec::Record<Type> {               \
    static constexpr std::string_view name = Name;     \
    static constexpr bool deny_unknown = true;         \
    static constexpr bool array_form = false;          \
    static auto fields() {                             \
      using A [[maybe_unused]] = Type;                 \
      return std::make_tuple(__VA_ARGS__);             \
    }                                                  \
  }

CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::FieldValue, "FieldValue", required("field", &A::field),
                              required("value", &A::value));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::ScoredMember, "ScoredMember", required("member", &A::member),
                              required("score", &A::score));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::PublishOp, "WriteOp::Publish", required("channel", &A::channel),
                              required("payload", &A::payload), defaulted("sharded", &A::sharded));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::XaddOp, "WriteOp::Xadd", required("key", &A::key),
                              required("fields", &A::fields), defaulted("create", &A::create));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::SetOp, "WriteOp::Set", required("key", &A::key),
                              required("value", &A::value), required("ttl", &A::ttl),
                              optional("condition", &A::condition));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::HsetOp, "WriteOp::Hset", required("key", &A::key),
                              required("fields", &A::fields));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::HdelOp, "WriteOp::Hdel", required("key", &A::key),
                              required("fields", &A::fields));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::PushOp, "WriteOp::Push", required("key", &A::key),
                              required("end", &A::end), required("values", &A::values));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::SaddOp, "WriteOp::Sadd", required("key", &A::key),
                              required("members", &A::members));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::SremOp, "WriteOp::Srem", required("key", &A::key),
                              required("members", &A::members));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::ZaddOp, "WriteOp::Zadd", required("key", &A::key),
                              required("members", &A::members));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::ZremOp, "WriteOp::Zrem", required("key", &A::key),
                              required("members", &A::members));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::DeleteOp, "WriteOp::Delete", required("key", &A::key));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::ExpireOp, "WriteOp::Expire", required("key", &A::key),
                              required("ttlMs", &A::ttlMs));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::PersistOp, "WriteOp::Persist", required("key", &A::key));

template <>
struct calderix::codec::Union<calderix::valkey::WriteOp> {
  static constexpr std::string_view name = "WriteOp";
  static constexpr std::string_view tag = "op";
  static constexpr std::array<std::string_view, 13> variants = {
      "publish", "xadd", "set", "hset", "hdel", "push", "sadd", "srem", "zadd", "zrem", "delete", "expire", "persist"};
};
