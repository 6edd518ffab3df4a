/*
 * Declares small records, enumerations and tagged unions, describes each to the codec through
 * specialisations of codec::Record, codec::Enum and codec::Union, then reads and writes them as
 * JSON. Reading takes two paths: from a parsed value, where a refusal is a bare sentence, and
 * straight from text, where the sentence also ends with a line and column. Most refusal tests are
 * tables of input and exact sentence run through check, so a change of wording or position in the
 * codec shows up here. The last tests cover the writer: field order, indentation, escapes and
 * floats.
 */
#include "core/codec/codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/json/json_reader.hpp"

namespace calderix {
namespace {

// Records in the shapes the program uses: refusing and ignoring unknown keys, every
// presence rule, enumerations with and without content, tagged unions.

struct Forward {
  std::string host;
  // The u16 type sets the accepted range, so 70000 and -1 are refused as invalid values, while 1.0
  // is refused as a wrong type.
  std::uint16_t port = 0;
};

enum class TargetKind { Rds, Msk, Valkey, Custom };

// One field for each kind of value the codec reads. The initialisers here are what a Kinds built
// in code holds; the defaults used when a key is absent from the input come from the Record
// specialisation and differ for small (0 here, 6 there) and kind (Rds here, Custom there).
struct Kinds {
  std::string name;
  std::optional<std::string> note;
  bool flag = false;
  std::uint8_t small = 0;
  std::int32_t signed32 = 0;
  double ratio = 0;
  std::vector<std::string> tags;
  std::map<std::string, std::int64_t> counts;
  TargetKind kind = TargetKind::Rds;
  std::uint64_t limit = 0;
  std::uint32_t retries = 0;
};

// With no required field, both an empty object and an empty array are complete input for this
// record.
struct AllDefaulted {
  std::vector<std::string> channels;
  bool sharded = false;
};

struct Empty {};

// Models an enumeration where one variant carries a number. ms has meaning only when kind is Ms
// and stays 0 otherwise, which keeps the defaulted comparison true for two equal variants without
// content.
struct SetTtl {
  enum Kind { Keep, Clear, Ms } kind = Keep;
  std::uint64_t ms = 0;
  bool operator==(const SetTtl&) const = default;
};

// Having just two variants, this one gives the short wording "expected `nx` or `xx`"; longer
// lists, such as TargetKind's four, give "expected one of".
enum class SetCondition { Nx, Xx };

struct OpSet {
  std::string key;
  codec::Data value;
  SetTtl ttl;
  std::optional<SetCondition> condition;
};
struct OpSadd {
  std::string key;
  std::vector<codec::Data> members;
};
struct OpDelete {
  std::string key;
};
using WriteOp = std::variant<OpSet, OpSadd, OpDelete>;

struct StartLatest {};
struct StartOffset {
  std::int64_t offset = 0;
};
using KafkaStart = std::variant<StartLatest, StartOffset>;

// Puts a union inside a record, so that the tests can see which position is reported when the
// fault lies in the inner object and more text follows it.
struct Holder {
  std::string id;
  WriteOp op;
};

}  // namespace

// The specialisations stand outside the unnamed namespace because a template can only be
// specialised in a namespace that encloses it. They also have to come before the first read or
// write that would instantiate them.
template <>
struct codec::Record<Forward> {
  // Lets the record be read from a list too, with elements taken by position: ["a",1] gives host
  // "a" and port 1.
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "Forward";
  // Turns an unknown key into a refusal that lists the known fields. Records without this line,
  // such as Kinds, skip unknown keys.
  static constexpr bool deny_unknown = true;
  // The order of this tuple matters in three ways: it gives the positions in array form, the order
  // in which keys are written, and which missing field is named first. For {} both fields are
  // missing and the sentence names host.
  static auto fields() { return std::make_tuple(required("host", &Forward::host), required("port", &Forward::port)); }
};

template <>
struct codec::Enum<TargetKind> {
  static auto variants() {
    return std::make_tuple(unit("rds", TargetKind::Rds), unit("msk", TargetKind::Msk),
                           unit("valkey", TargetKind::Valkey), unit("custom", TargetKind::Custom));
  }
};

template <>
struct codec::Record<Kinds> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "Kinds";
  static auto fields() {
    // skip_none leaves the key out of the output when note is empty, while usize changes only the
    // type name seen in a refusal, "expected usize" instead of "expected u64". never_written makes
    // retries an input-only field: it is read as 4 in one test, and its 9 is absent from the
    // output in another. Fields after name can be left off the end of a list because each has a
    // fallback.
    return std::make_tuple(required("name", &Kinds::name), optional("note", &Kinds::note).skip_none(),
                           defaulted("flag", &Kinds::flag), defaulted("small", &Kinds::small, 6),
                           defaulted("signed32", &Kinds::signed32), defaulted("ratio", &Kinds::ratio),
                           defaulted("tags", &Kinds::tags), defaulted("counts", &Kinds::counts),
                           defaulted("kind", &Kinds::kind, TargetKind::Custom),
                           defaulted("limit", &Kinds::limit).usize(),
                           defaulted("retries", &Kinds::retries).never_written());
  }
};

template <>
struct codec::Record<AllDefaulted> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "AllDefaulted";
  static auto fields() {
    return std::make_tuple(defaulted("channels", &AllDefaulted::channels), defaulted("sharded", &AllDefaulted::sharded));
  }
};

template <>
struct codec::Record<Empty> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "Empty";
  static constexpr bool deny_unknown = true;
  static auto fields() { return std::tuple<>(); }
};

template <>
struct codec::Enum<SetTtl> {
  static auto variants() {
    // A unit variant is just its name, while newtype needs a function for each direction: one
    // builds a SetTtl from the number, the other gives the number back for writing. The leading
    // plus turns each captureless lambda into a plain function pointer.
    return std::make_tuple(unit("keep", SetTtl{SetTtl::Keep}), unit("clear", SetTtl{SetTtl::Clear}),
                           newtype<std::uint64_t>(
                               "ms", +[](std::uint64_t ms) { return SetTtl{SetTtl::Ms, ms}; },
                               +[](const SetTtl& t) -> std::optional<std::uint64_t> {
                                 if (t.kind == SetTtl::Ms) return t.ms;
                                 // An empty result says that this value is not the ms variant, so
                                 // keep and clear are written by their unit entries instead.
                                 return std::nullopt;
                               }));
  }
};

template <>
struct codec::Enum<SetCondition> {
  static auto variants() { return std::make_tuple(unit("nx", SetCondition::Nx), unit("xx", SetCondition::Xx)); }
};

template <>
struct codec::Record<OpSet> {
  // In array form the fields follow the union's tag, so ["set","k",["t"],"clear"] fills key, value
  // and ttl, and the defaulted condition may be left off.
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "WriteOp::Set";
  static constexpr bool deny_unknown = true;
  static auto fields() {
    return std::make_tuple(required("key", &OpSet::key), required("value", &OpSet::value),
                           required("ttl", &OpSet::ttl), defaulted("condition", &OpSet::condition));
  }
};
template <>
struct codec::Record<OpSadd> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "WriteOp::Sadd";
  static constexpr bool deny_unknown = true;
  static auto fields() { return std::make_tuple(required("key", &OpSadd::key), required("members", &OpSadd::members)); }
};
template <>
struct codec::Record<OpDelete> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "WriteOp::Delete";
  static constexpr bool deny_unknown = true;
  static auto fields() { return std::make_tuple(required("key", &OpDelete::key)); }
};
// The variants array holds names without types, so its order has to match the alternatives of
// WriteOp: "set" for OpSet, "sadd" for OpSadd, "delete" for OpDelete. A new alternative needs its
// name at the same position. The tag is the key that selects among them.
template <>
struct codec::Union<WriteOp> {
  static constexpr std::string_view name = "WriteOp";
  static constexpr std::string_view tag = "op";
  static constexpr std::array<std::string_view, 3> variants = {"set", "sadd", "delete"};
};

// There are no fields and no deny_unknown, so {"kind":"latest","offset":5} is accepted and the
// offset ignored. The list form is stricter: ["latest",1] is refused for its extra element.
template <>
struct codec::Record<StartLatest> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "KafkaStart::Latest";
  static auto fields() { return std::tuple<>(); }
};
template <>
struct codec::Record<StartOffset> {
  static constexpr bool array_form = true;
  static constexpr std::string_view name = "KafkaStart::Offset";
  static auto fields() { return std::make_tuple(required("offset", &StartOffset::offset)); }
};
template <>
struct codec::Union<KafkaStart> {
  static constexpr std::string_view name = "KafkaStart";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> variants = {"latest", "offset"};
};

template <>
struct codec::Record<Holder> {
  static constexpr std::string_view name = "Holder";
  // With the array form off, a list is refused as a wrong type, whatever its elements are.
  static constexpr bool array_form = false;
  static auto fields() { return std::make_tuple(required("id", &Holder::id), required("op", &Holder::op)); }
};

namespace {

// Reads from a value parsed by our reader (so repeated keys reach the codec), as command
// arguments are read.
template <class T>
std::string value_refusal(const std::string& text) {
  // Only a Refusal becomes a returned sentence; any other exception leaves the helper and fails
  // the test that called it.
  try {
    codec::read<T>(json::parse(text));
  } catch (const codec::Refusal& r) {
    return r.what();
  }
  return "accepted";
}

// Counterpart of value_refusal that lets the codec work on the text itself. Syntax faults and
// trailing characters therefore arrive as refusals too, each with its position.
template <class T>
std::string text_refusal(const std::string& text) {
  try {
    codec::read_text<T>(text);
  } catch (const codec::Refusal& r) {
    return r.what();
  }
  return "accepted";
}

struct Case {
  std::string input;
  std::string sentence;
};

using Reader = std::function<std::string(const std::string&)>;

// Uses EXPECT rather than ASSERT so that one wrong sentence does not hide the cases after it, and
// prints the input to tell the cases apart.
void check(const Reader& read, const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(read(c.input), c.sentence) << c.input;
}

TEST(Codec, RefusesRecordsFromValues) {
  // A repeated key is refused before its second value is looked at: "host":5 after "host":"a" is a
  // duplicate, not a wrong type. Numbers are not converted, so 1.0 is no u16 although it is whole.
  // Lists are checked at both ends, with a different sentence for too few elements than for too
  // many.
  check(value_refusal<Forward>,
        {
            {R"({"host":"a","port":1})", "accepted"},
            {R"({"host":"a","port":1,"hostname":"x"})", "unknown field `hostname`, expected `host` or `port`"},
            {R"({"host":"a","host":"b","port":1})", "duplicate field `host`"},
            {R"({"host":"a","host":5,"port":1})", "duplicate field `host`"},
            {R"({"host":"a"})", "missing field `port`"},
            {R"({})", "missing field `host`"},
            {R"({"host":null,"port":1})", "invalid type: null, expected a string"},
            {R"({"host":"a","port":70000})", "invalid value: integer `70000`, expected u16"},
            {R"({"host":"a","port":-1})", "invalid value: integer `-1`, expected u16"},
            {R"({"host":"a","port":1.0})", "invalid type: floating point `1.0`, expected u16"},
            {R"({"host":"a","port":"1"})", "invalid type: string \"1\", expected u16"},
            {R"({"host":"a","port":true})", "invalid type: boolean `true`, expected u16"},
            {R"({"host":"a","port":[]})", "invalid type: sequence, expected u16"},
            {R"({"host":"a","port":{}})", "invalid type: map, expected u16"},
            {R"(5)", "invalid type: integer `5`, expected struct Forward"},
            {R"("x\"y\n")", "invalid type: string \"x\\\"y\\n\", expected struct Forward"},
            {R"(null)", "invalid type: null, expected struct Forward"},
            {R"([])", "invalid length 0, expected struct Forward with 2 elements"},
            {R"(["a"])", "invalid length 1, expected struct Forward with 2 elements"},
            {R"(["a",1])", "accepted"},
            {R"(["a",1,2])", "invalid length 3, expected fewer elements in array"},
        });
  check(value_refusal<Empty>, {{R"({"x":1})", "unknown field `x`, there are no fields"}, {R"({})", "accepted"}});
}

TEST(Codec, RefusesRecordsFromTextWithPositions) {
  // The column is that of the last character read when the fault is found. An unknown or repeated
  // key is reported at its closing quote, a missing field at the closing brace, and 256000 at its
  // last digit, column 16. A list in place of a number is noticed before its bracket is taken,
  // hence column 19 for a bracket in column 20. The surplus element of ["a",1,2] counts as
  // trailing characters here, unlike in a parsed value.
  check(text_refusal<Forward>,
        {
            {R"({"host":"a","port":1,"hostname":"x"})",
             "unknown field `hostname`, expected `host` or `port` at line 1 column 31"},
            {R"({"host":"a","host":"b","port":1})", "duplicate field `host` at line 1 column 18"},
            {R"({"host":"a"})", "missing field `port` at line 1 column 12"},
            {"{\n  \"host\": \"a\",\n  \"port\": 256000\n}", "invalid value: integer `256000`, expected u16 at line 3 column 16"},
            {R"({"host":"a","port":[1]})", "invalid type: sequence, expected u16 at line 1 column 19"},
            {R"(["a",1,2])", "trailing characters at line 1 column 8"},
            {R"(["a"])", "invalid length 1, expected struct Forward with 2 elements at line 1 column 5"},
            {R"({"host":"a","port":1} {})", "trailing characters at line 1 column 23"},
            {R"({"host":"a","port":1,})", "expected a quoted key at line 1 column 22"},
            {R"({"host":"a","port":1)", "expected ',' or '}' at line 1 column 21"},
            {"", "unexpected end of input at line 1 column 1"},
        });
  // An unknown key is skipped by a record that ignores unknown keys, but its nesting still counts.
  std::string deep = std::string(128, '[') + std::string(128, ']');
  std::string too_deep = std::string(128, '[') + std::string(128, ']');
  // The substr calls take 127 brackets of each kind, which with the outer object makes 128 levels,
  // the deepest accepted. The next line has all 128 brackets, so 129 levels: after the five
  // characters of {"x": the last opening bracket stands in column 133, where the refusal points.
  EXPECT_EQ(text_refusal<AllDefaulted>("{\"x\":" + deep.substr(1, 127) + deep.substr(128, 127) + "}"), "accepted");
  EXPECT_EQ(text_refusal<AllDefaulted>("{\"x\":" + too_deep + "}"), "recursion limit exceeded at line 1 column 133");
}

TEST(Codec, ReadsEveryKindWithDefaults) {
  // Only the required name is given, so every other field must come from its fallback, and the
  // nested unknown key has to be skipped whole.
  Kinds k = codec::read<Kinds>(json::parse(R"({"name":"n","unknown":{"deep":[1,2,{"x":null}]}})"));
  EXPECT_EQ(k.name, "n");
  EXPECT_FALSE(k.note.has_value());
  EXPECT_FALSE(k.flag);
  EXPECT_EQ(k.small, 6);
  EXPECT_EQ(k.kind, TargetKind::Custom);
  EXPECT_TRUE(k.tags.empty());

  // Uses the ends of the ranges: 255 for u8, the lowest i32, and the highest u64, which no signed
  // type could hold. The integer 3 is accepted for a double, and a null note reads as empty. The
  // two raw strings join into one JSON text.
  k = codec::read<Kinds>(json::parse(
      R"({"name":"n","note":null,"flag":true,"small":255,"signed32":-2147483648,"ratio":3,"tags":["a","b"],)"
      R"("counts":{"x":1,"y":2,"x":3},"kind":"valkey","limit":18446744073709551615,"retries":4})"));
  EXPECT_FALSE(k.note.has_value());
  EXPECT_TRUE(k.flag);
  EXPECT_EQ(k.small, 255);
  EXPECT_EQ(k.signed32, std::numeric_limits<std::int32_t>::min());
  EXPECT_DOUBLE_EQ(k.ratio, 3.0);
  EXPECT_EQ(k.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(k.counts.at("x"), 3);  // a repeated map key replaces the earlier value
  EXPECT_EQ(k.kind, TargetKind::Valkey);
  EXPECT_EQ(k.limit, UINT64_MAX);
  EXPECT_EQ(k.retries, 4u);

  // Array form: defaulted fields may be left off at the end.
  k = codec::read<Kinds>(json::parse(R"(["n", "note", true])"));
  // By position the three elements are name, note and flag; small is the fourth field and falls
  // back to 6.
  EXPECT_EQ(k.note, "note");
  EXPECT_EQ(k.small, 6);
  AllDefaulted d = codec::read<AllDefaulted>(json::parse("[]"));
  EXPECT_TRUE(d.channels.empty());
  d = codec::read<AllDefaulted>(json::parse("{}"));
  EXPECT_FALSE(d.sharded);
}

TEST(Codec, RefusesNumbersAndNullsByKind) {
  // Each limit is tried on both sides, such as 255 and 256 for u8. The form of a number decides
  // its type: 1e2 is a floating point number although its value is whole, and the sentence shows
  // it as 100.0. A defaulted field may be absent but not null, as flag and tags show.
  check(value_refusal<Kinds>,
        {
            {R"({"name":"n","small":255})", "accepted"},
            {R"({"name":"n","small":256})", "invalid value: integer `256`, expected u8"},
            {R"({"name":"n","small":-1})", "invalid value: integer `-1`, expected u8"},
            {R"({"name":"n","signed32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
            {R"({"name":"n","signed32":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
            {R"({"name":"n","signed32":1e2})", "invalid type: floating point `100.0`, expected i32"},
            {R"({"name":"n","ratio":1.0})", "accepted"},
            {R"({"name":"n","ratio":"1"})", "invalid type: string \"1\", expected f64"},
            {R"({"name":"n","flag":null})", "invalid type: null, expected a boolean"},
            {R"({"name":"n","tags":null})", "invalid type: null, expected a sequence"},
            {R"({"name":"n","tags":[1]})", "invalid type: integer `1`, expected a string"},
            {R"({"name":"n","counts":[]})", "invalid type: sequence, expected a map"},
            {R"({"name":"n","limit":-1})", "invalid value: integer `-1`, expected usize"},
            {R"({"name":"n","limit":10.5})", "invalid type: floating point `10.5`, expected usize"},
            {R"({"name":null})", "invalid type: null, expected a string"},
        });
  EXPECT_EQ(value_refusal<std::uint64_t>("-1"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(value_refusal<std::uint64_t>("1.5"), "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(value_refusal<std::uint64_t>("\"1\""), "invalid type: string \"1\", expected u64");
  // 1e20 is beyond the u64 range, but the refusal is about its type, since the exponent already
  // makes it a floating point number.
  EXPECT_EQ(value_refusal<std::uint64_t>("1e20"), "invalid type: floating point `1e20`, expected u64");
  // One more than the highest i64. The parser still holds it as an integer, so the refusal
  // concerns the value and not the type.
  EXPECT_EQ(value_refusal<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(codec::read<double>(json::parse("3")), 3.0);
  // Values built in code (signed kinds for positive numbers) read the same way.
  EXPECT_EQ(codec::read<std::uint8_t>(Json(200)), 200);
  // For an optional, null is a value of its own and reads as empty.
  EXPECT_EQ(value_refusal<std::optional<std::string>>("null"), "accepted");
}

TEST(Codec, ReadsEnumerations) {
  EXPECT_EQ(codec::read<TargetKind>(Json("msk")), TargetKind::Msk);
  // A variant without content may also be written as an object with one key whose value is null.
  EXPECT_EQ(codec::read<TargetKind>(json::parse(R"({"rds":null})")), TargetKind::Rds);
  // The object form needs exactly one key, so both {} and two keys are refused. For a variant
  // without content, anything but null under the key is refused, even an empty object.
  check(value_refusal<TargetKind>,
        {
            {R"("Rds")", "unknown variant `Rds`, expected one of `rds`, `msk`, `valkey`, `custom`"},
            {R"(5)", "invalid type: integer `5`, expected string or map"},
            {R"([])", "invalid type: sequence, expected string or map"},
            {R"({})", "invalid value: map, expected map with a single key"},
            {R"({"rds":null,"msk":null})", "invalid value: map, expected map with a single key"},
            {R"({"rds":5})", "invalid type: integer `5`, expected unit variant"},
            {R"({"rds":{}})", "invalid type: map, expected unit variant"},
            {R"({"x":null})", "unknown variant `x`, expected one of `rds`, `msk`, `valkey`, `custom`"},
        });
  // From text the same faults read differently, because the codec stops where the syntax no longer
  // fits. With two keys it stops after the first null, which ends in column 11, and never gets to
  // the second.
  check(text_refusal<TargetKind>,
        {
            {R"(5)", "expected value at line 1 column 1"},
            {R"(  {})", "expected value at line 1 column 4"},
            {R"({"rds":null,"msk":null})", "expected value at line 1 column 11"},
            {R"("nope")", "unknown variant `nope`, expected one of `rds`, `msk`, `valkey`, `custom` at line 1 column 6"},
        });
  check(value_refusal<SetCondition>, {{R"("zz")", "unknown variant `zz`, expected `nx` or `xx`"}});

  EXPECT_EQ(codec::read<SetTtl>(json::parse(R"({"ms":1500})")), (SetTtl{SetTtl::Ms, 1500}));
  EXPECT_EQ(codec::read<SetTtl>(Json("clear")), SetTtl{SetTtl::Clear});
  // A variant with content cannot be given by its name alone, and the number under its key is
  // checked as any u64 is.
  check(value_refusal<SetTtl>, {
                                   {R"("ms")", "invalid type: unit variant, expected newtype variant"},
                                   {R"({"ms":-1})", "invalid value: integer `-1`, expected u64"},
                               });
}

TEST(Codec, ReadsTaggedUnions) {
  // The tag comes first here; in the next read it comes last, so the fields ahead of it have to be
  // kept until the variant is known.
  WriteOp op = codec::read<WriteOp>(json::parse(R"({"op":"set","key":"k","value":{"text":"v"},"ttl":"keep"})"));
  ASSERT_TRUE(std::holds_alternative<OpSet>(op));
  EXPECT_EQ(std::get<OpSet>(op).value.text, "v");
  EXPECT_FALSE(std::get<OpSet>(op).condition.has_value());

  op = codec::read<WriteOp>(
      json::parse(R"({"key":"k","value":{},"ttl":{"ms":1500},"condition":"nx","op":"set"})"));
  EXPECT_EQ(std::get<OpSet>(op).ttl, (SetTtl{SetTtl::Ms, 1500}));
  EXPECT_EQ(std::get<OpSet>(op).condition, SetCondition::Nx);

  // Inside a union's body an empty object stands for a variant without content.
  op = codec::read<WriteOp>(json::parse(R"({"op":"set","key":"k","value":{},"ttl":{"keep":{}}})"));
  // The same shape is refused outside a union, as {"rds":{}} is for TargetKind.
  EXPECT_EQ(std::get<OpSet>(op).ttl, SetTtl{SetTtl::Keep});

  // In list form the first element is the tag and the rest are the variant's fields in order.
  op = codec::read<WriteOp>(json::parse(R"(["delete","k"])"));
  EXPECT_EQ(std::get<OpDelete>(op).key, "k");
  op = codec::read<WriteOp>(json::parse(R"(["set","k",["t"],"clear"])"));
  // The inner list ["t"] is itself the array form of codec::Data, whose first field is text.
  EXPECT_EQ(std::get<OpSet>(op).value.text, "t");

  // Lengths are counted without the tag: ["delete"] has length 0 and ["delete","k","x"] has length
  // 2. When several fields are missing, the first in declaration order is named, so
  // {"op":"set","value":{}} reports key although ttl is missing as well.
  check(value_refusal<WriteOp>,
        {
            {R"({"key":"k"})", "missing field `op`"},
            {R"({"op":"delete","op":"delete","key":"k"})", "duplicate field `op`"},
            {R"({"op":5,"key":"k"})", "invalid type: integer `5`, expected variant identifier"},
            {R"({"op":"get"})", "unknown variant `get`, expected one of `set`, `sadd`, `delete`"},
            {R"({"op":"sadd","key":"k","members":[],"x":1})", "unknown field `x`, expected `key` or `members`"},
            {R"({"op":"set","value":{},"key":"k"})", "missing field `ttl`"},
            {R"({"op":"set","value":{}})", "missing field `key`"},
            {R"({"op":"set","key":"k","key":"j","value":{},"ttl":"keep"})", "duplicate field `key`"},
            {R"({"op":"set","key":"k","value":{},"ttl":"ms"})", "invalid type: unit variant, expected newtype variant"},
            {R"({"op":"set","key":"k","value":{"text":"a","hex":"b"},"ttl":"keep"})",
             "unknown field `hex`, expected `text` or `base64`"},
            {R"({"op":"sadd","key":"k","members":null})", "invalid type: null, expected a sequence"},
            {R"([])", "missing field `op`"},
            {R"(["delete"])", "invalid length 0, expected struct variant WriteOp::Delete with 1 element"},
            {R"(["delete","k","x"])", "invalid length 2, expected 1 element in sequence"},
            {R"(5)", "invalid type: integer `5`, expected internally tagged enum WriteOp"},
        });

  // From a text, faults inside the body are reported where the union ends.
  check(text_refusal<WriteOp>,
        {
            {"{\"op\":\"set\",\"key\":1,\n\"value\":{},\"ttl\":\"keep\"}",
             "invalid type: integer `1`, expected a string at line 2 column 24"},
            {R"({"op":"get","key":"k"})", "unknown variant `get`, expected one of `set`, `sadd`, `delete` at line 1 column 11"},
            {R"(["delete","k","x"])", "invalid length 2, expected 1 element in sequence at line 1 column 18"},
        });
  // Column 30 is the closing brace of the inner object, not the end of the record. In the second
  // case the list is refused before its opening bracket in column 1 is taken, which gives column
  // 0.
  check(text_refusal<Holder>, {{R"({"id":"a","op":{"op":"delete"}} )", "missing field `key` at line 1 column 30"},
                               {R"(["a",["delete","k"]])", "invalid type: sequence, expected struct Holder at line 1 column 0"}});

  KafkaStart start = codec::read<KafkaStart>(json::parse(R"({"kind":"latest","offset":5})"));
  EXPECT_TRUE(std::holds_alternative<StartLatest>(start));
  start = codec::read<KafkaStart>(json::parse(R"({"kind":"offset","offset":-5,"other":1})"));
  // The key "other" is ignored, since the offset variant does not deny unknown fields.
  EXPECT_EQ(std::get<StartOffset>(start).offset, -5);
  EXPECT_EQ(value_refusal<KafkaStart>(R"(["latest",1])"), "invalid length 1, expected 0 elements in sequence");
  EXPECT_EQ(value_refusal<KafkaStart>(R"(["offset"])"),
            "invalid length 0, expected struct variant KafkaStart::Offset with 1 element");
}

TEST(Codec, ReadsData) {
  // Both fields are optional, so an empty object and an empty list are valid and leave both unset.
  codec::Data d = codec::read<codec::Data>(json::parse("{}"));
  EXPECT_FALSE(d.text.has_value());
  EXPECT_FALSE(d.base64.has_value());
  d = codec::read<codec::Data>(json::parse(R"({"base64":"AAE="})"));
  // The codec keeps the base64 string as it was given and does not decode it.
  EXPECT_EQ(d.base64, "AAE=");
  d = codec::read<codec::Data>(json::parse("[]"));
  EXPECT_FALSE(d.text.has_value());
  EXPECT_EQ(value_refusal<codec::Data>(R"({"text":"a","hex":"b"})"), "unknown field `hex`, expected `text` or `base64`");
  EXPECT_EQ(value_refusal<codec::Data>(R"(["a","b","c"])"), "invalid length 3, expected fewer elements in array");
}

TEST(Codec, WritesRecordsInDeclarationOrder) {
  Kinds k;
  k.name = "n";
  // JSON has no form for NaN, so it is written as null.
  k.ratio = std::nan("");
  // The map sorts its keys by byte, which puts "B" before "a" in the output whatever order they
  // are listed in here.
  k.counts = {{"b", 2}, {"B", 1}, {"a", -1}};
  k.kind = TargetKind::Msk;
  k.retries = 9;
  // The key note is missing because it is empty, and retries because it is never written. The
  // value small is 0, not 6: the codec's fallback applies to reading only.
  EXPECT_EQ(codec::to_compact(codec::write(k)),
            R"({"name":"n","flag":false,"small":0,"signed32":0,"ratio":null,"tags":[],"counts":{"B":1,"a":-1,"b":2},)"
            R"("kind":"msk","limit":0})");
  k.note = "x";
  k.ratio = 0.1;
  Json back = json::parse(codec::to_compact(codec::write(k)));
  EXPECT_EQ(back["note"], "x");
  EXPECT_EQ(back["ratio"].get<double>(), 0.1);

  // The tag is written first, ahead of the variant's own fields, and the unset base64 leaves no
  // key in the value object.
  WriteOp op = OpSet{"k", codec::Data{"t", std::nullopt}, SetTtl{SetTtl::Ms, 5}, SetCondition::Xx};
  EXPECT_EQ(codec::to_compact(codec::write(op)),
            R"({"op":"set","key":"k","value":{"text":"t"},"ttl":{"ms":5},"condition":"xx"})");
  Forward f{"h", 5432};
  // What write returns can be read again directly, without going through text.
  EXPECT_EQ(codec::read<Forward>(codec::write(f)).port, 5432);
}

TEST(Codec, WritesIndentedText) {
  // Each level indents by two spaces, but empty objects and lists stay closed on one line, and a
  // bare scalar gets no line break.
  Json v = json::parse(R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})");
  EXPECT_EQ(codec::to_indented(v),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": [],\n  \"e\": \"x\"\n}");
  EXPECT_EQ(codec::to_indented(Json(5)), "5");
  EXPECT_EQ(codec::to_compact(v), R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})");
}

TEST(Codec, EscapesTextAsTheWriterRules) {
  // The spaces after the hex escapes matter: without one, the c after \x7F would be taken as
  // another hex digit.
  std::string text = "q\" b\\ s/ del\x7F c\x01 \xC3\xA9 \b\f\n\r\t \x1F";
  EXPECT_EQ(codec::json_string_body(text), "\"q\\\" b\\\\ s/ del\x7F c\\u0001 \xC3\xA9 \\b\\f\\n\\r\\t \\u001f\"");
  EXPECT_EQ(codec::to_compact(Json(text)), codec::json_string_body(text));
  EXPECT_EQ(json::parse(codec::json_string_body(text)).get<std::string>(), text);
}

TEST(Codec, WritesShortestFloats) {
  struct F {
    double v;
    const char* text;
  };
  // The cases sit on both sides of each change of notation: 1e15 is written out in full and 1e16
  // with an exponent, 1e-5 as a decimal and 1e-6 with an exponent. Whole numbers keep a ".0",
  // without which they would read back as integers. The last two are the smallest and largest
  // positive doubles.
  for (const F& f : {F{1.0, "1.0"}, F{1.5, "1.5"}, F{0.1, "0.1"}, F{-2.25, "-2.25"}, F{100.0, "100.0"},
                     F{1e15, "1000000000000000.0"}, F{1e16, "1e16"}, F{1.25e17, "1.25e17"}, F{0.001234, "0.001234"},
                     F{1e-5, "0.00001"}, F{1e-6, "1e-6"}, F{1.5e-7, "1.5e-7"}, F{1e300, "1e300"}, F{0.0, "0.0"},
                     F{-0.0, "-0.0"}, F{5e-324, "5e-324"}, F{1.7976931348623157e308, "1.7976931348623157e308"}}) {
    EXPECT_EQ(codec::format_float(f.v), f.text);
    // Exact equality is intended, since the shortest text must still give back the same double. It
    // cannot tell -0.0 from 0.0, so the sign of zero rests on the text comparison above.
    EXPECT_EQ(json::parse(f.text).get<double>(), f.v);
  }
  // Infinity has no JSON form either and becomes null like NaN.
  EXPECT_EQ(codec::to_compact(Json(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(codec::to_compact(Json(std::nan(""))), "null");
}

}  // namespace
}  // namespace calderix
