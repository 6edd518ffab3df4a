// The codec's machinery: how each kind of value is read from and written to JSON, and where
// a refusal is reported. Features include core/codec/codec.hpp; they never name what is here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

namespace calderix::json {
class SourceMap;
struct Parsed;
}  // namespace calderix::json

namespace calderix::codec {

namespace detail {

enum class Source { Value, Text, Buffered };
// Where reading stood when a fault was found, relative to a value of the text.
enum class At { End, Begin, KeyEnd, First };

inline constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);

class Fault : public Refusal {
 public:
  Fault(const std::string& sentence, std::size_t stop_) : Refusal(sentence), stop(stop_) {}
  std::size_t stop;
};

struct Ctx {
  Source source = Source::Value;
  const json::SourceMap* map = nullptr;
  const char* number_name = nullptr;

  [[noreturn]] void fail(const std::string& sentence, const Json* node, At at) const;
  // Where a wrong-kind value was met: after a scalar, before an array or object.
  [[noreturn]] void invalid_type(const Json& found, std::string_view expected) const;
  [[noreturn]] void invalid_value(const std::string& found, std::string_view expected, const Json& node) const;
};

std::string found_text(const Json& value);
std::string name_list(std::span<const std::string_view> names);
std::string unknown_field(std::string_view key, std::span<const std::string_view> keys);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string elements(std::size_t n);  // "1 element", "2 elements"

struct Entry {
  std::string_view key;
  const Json* value;
};
std::vector<Entry> entries_of(const Json& object);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept Described = requires { Record<T>::name; };
template <class T>
concept Enumerated = requires { Enum<T>::variants(); };
template <class T>
concept Unioned = requires { Union<T>::tag; };

template <class R>
constexpr bool deny_unknown() {
  if constexpr (requires { R::deny_unknown; }) return R::deny_unknown;
  else return false;
}
template <class R>
constexpr bool array_form() {
  return R::array_form;
}

// Parses a text for read_text and maps faults to positions.
class TextDocument {
 public:
  explicit TextDocument(std::string_view text);  // throws Refusal on a syntax fault
  ~TextDocument();
  const Json& value() const;
  Ctx ctx() const;
  [[noreturn]] void rethrow(const Fault& fault) const;

 private:
  std::unique_ptr<json::Parsed> parsed_;
};

}  // namespace detail

template <class T, class = void>
struct Codec;

// ---- scalars

template <>
struct Codec<std::string> {
  static void read(const Json& v, std::string& out, const detail::Ctx& ctx) {
    if (!v.is_string()) ctx.invalid_type(v, "a string");
    out = v.get_ref<const std::string&>();
  }
  static Json write(const std::string& v) { return Json(v); }
};

template <>
struct Codec<bool> {
  static void read(const Json& v, bool& out, const detail::Ctx& ctx) {
    if (!v.is_boolean()) ctx.invalid_type(v, "a boolean");
    out = v.get<bool>();
  }
  static Json write(bool v) { return Json(v); }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>>> {
  static constexpr const char* kind() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
      case 1: return s ? "i8" : "u8";
      case 2: return s ? "i16" : "u16";
      case 4: return s ? "i32" : "u32";
      default: return s ? "i64" : "u64";
    }
  }
  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    const char* name = ctx.number_name ? ctx.number_name : kind();
    switch (v.type()) {
      case Json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          ctx.invalid_value("integer `" + std::to_string(u) + "`", name, v);
        }
        out = static_cast<T>(u);
        return;
      }
      case Json::value_t::number_integer: {
        auto i = v.get<std::int64_t>();
        if (i >= 0) {
          if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            ctx.invalid_value("integer `" + std::to_string(i) + "`", name, v);
          }
        } else if constexpr (std::is_unsigned_v<T>) {
          ctx.invalid_value("integer `" + std::to_string(i) + "`", name, v);
        } else if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          ctx.invalid_value("integer `" + std::to_string(i) + "`", name, v);
        }
        out = static_cast<T>(i);
        return;
      }
      default: ctx.invalid_type(v, name);
    }
  }
  static Json write(T v) {
    if constexpr (std::is_signed_v<T>) return Json(static_cast<std::int64_t>(v));
    else return Json(static_cast<std::uint64_t>(v));
  }
};

template <>
struct Codec<double> {
  static void read(const Json& v, double& out, const detail::Ctx& ctx) {
    if (!v.is_number()) ctx.invalid_type(v, "f64");
    out = v.get<double>();
  }
  static Json write(double v) { return Json(v); }
};

template <>
struct Codec<Json> {
  static void read(const Json& v, Json& out, const detail::Ctx&) { out = v; }
  static Json write(const Json& v) { return v; }
};

// ---- containers

template <class T>
struct Codec<std::optional<T>> {
  static void read(const Json& v, std::optional<T>& out, const detail::Ctx& ctx) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    T inner{};
    Codec<T>::read(v, inner, ctx);
    out = std::move(inner);
  }
  static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
  static void read(const Json& v, std::vector<T>& out, const detail::Ctx& ctx) {
    if (!v.is_array()) ctx.invalid_type(v, "a sequence");
    const auto& items = v.get_ref<const Json::array_t&>();
    std::vector<T> result;
    result.reserve(items.size());
    for (const auto& item : items) {
      T element{};
      Codec<T>::read(item, element, ctx);
      result.push_back(std::move(element));
    }
    out = std::move(result);
  }
  static Json write(const std::vector<T>& v) {
    Json arr = Json::array();
    for (const auto& item : v) arr.push_back(Codec<T>::write(item));
    return arr;
  }
};

// Maps are written in ascending byte order of their keys; a repeated key read replaces the
// earlier value.
template <class T>
struct Codec<std::map<std::string, T>> {
  static void read(const Json& v, std::map<std::string, T>& out, const detail::Ctx& ctx) {
    if (!v.is_object()) ctx.invalid_type(v, "a map");
    std::map<std::string, T> result;
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
      T element{};
      Codec<T>::read(value, element, ctx);
      result.insert_or_assign(key, std::move(element));
    }
    out = std::move(result);
  }
  static Json write(const std::map<std::string, T>& v) {
    Json obj = Json::object();
    auto& members = obj.get_ref<Json::object_t&>();
    for (const auto& [key, value] : v) members.Container::emplace_back(key, Codec<T>::write(value));
    return obj;
  }
};

// ---- records

template <class T>
struct Codec<T, std::enable_if_t<detail::Described<T>>> {
  using R = Record<T>;
  static_assert(requires { R::array_form; }, "a record states whether it reads the positional array form");
  static const auto& fields() {
    static const auto f = R::fields();
    return f;
  }
  static constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(R::fields())>>;

  static const std::array<std::string_view, N>& keys() {
    static const std::array<std::string_view, N> k = std::apply(
        [](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, fields());
    return k;
  }

  static std::string label(bool variant) { return std::string(variant ? "struct variant " : "struct ") + std::string(R::name); }

  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    if (v.is_object()) {
      read_object(detail::entries_of(v), v, out, ctx, false);
    } else if (v.is_array() && detail::array_form<R>()) {
      const auto& items = v.get_ref<const Json::array_t&>();
      read_array(std::span<const Json>(items.data(), items.size()), v, out, ctx, false);
    } else {
      ctx.invalid_type(v, label(false));
    }
  }

  // Object form from entries (an object's members, or a union's buffered entries).
  static void read_object(const std::vector<detail::Entry>& entries, const Json& container, T& out,
                          const detail::Ctx& ctx, bool variant) {
    (void)variant;
    std::array<bool, N> seen{};
    for (const auto& e : entries) {
      std::size_t idx = index_of(e.key);
      if (idx == N) {
        if constexpr (detail::deny_unknown<R>()) {
          ctx.fail(detail::unknown_field(e.key, keys()), e.value, detail::At::KeyEnd);
        }
        continue;
      }
      if (seen[idx]) ctx.fail("duplicate field `" + std::string(e.key) + "`", e.value, detail::At::KeyEnd);
      read_field<0>(idx, *e.value, out, ctx);
      seen[idx] = true;
    }
    finish<0>(seen, container, out, ctx);
  }

  // Array form from a run of elements.
  static void read_array(std::span<const Json> items, const Json& container, T& out, const detail::Ctx& ctx,
                         bool variant) {
    fill_array<0>(items, container, out, ctx, variant);
    if (items.size() > N) {
      switch (ctx.source) {
        case detail::Source::Value:
          ctx.fail("invalid length " + std::to_string(items.size()) + ", expected fewer elements in array", &container,
                   detail::At::End);
        case detail::Source::Buffered:
          ctx.fail("invalid length " + std::to_string(items.size()) + ", expected " + detail::elements(N) +
                       " in sequence",
                   &container, detail::At::End);
        case detail::Source::Text: ctx.fail("trailing characters", &items[N], detail::At::First);
      }
    }
  }

  static Json write(const T& v) {
    Json obj = Json::object();
    auto& members = obj.get_ref<Json::object_t&>();
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                if (!f.written) return;
                using M = typename std::decay_t<decltype(f)>::Member;
                if constexpr (detail::is_optional<M>::value) {
                  if (f.skip_when_none && !(v.*f.member).has_value()) return;
                }
                members.Container::emplace_back(std::string(f.key), Codec<M>::write(v.*f.member));
              }(),
              ...);
        },
        fields());
    return obj;
  }

 private:
  static std::size_t index_of(std::string_view key) {
    const auto& k = keys();
    for (std::size_t i = 0; i < N; ++i) {
      if (k[i] == key) return i;
    }
    return N;
  }

  template <std::size_t I>
  static void read_field(std::size_t idx, const Json& v, T& out, const detail::Ctx& ctx) {
    if constexpr (I < N) {
      if (idx == I) {
        const auto& f = std::get<I>(fields());
        using M = typename std::decay_t<decltype(f)>::Member;
        detail::Ctx inner = ctx;
        inner.number_name = f.number_name;
        Codec<M>::read(v, out.*f.member, inner);
      } else {
        read_field<I + 1>(idx, v, out, ctx);
      }
    }
  }

  template <class F>
  static void set_default(const F& f, T& out) {
    using M = typename F::Member;
    out.*f.member = f.default_value ? *f.default_value : M{};
  }

  template <std::size_t I>
  static void finish(const std::array<bool, N>& seen, const Json& container, T& out, const detail::Ctx& ctx) {
    if constexpr (I < N) {
      const auto& f = std::get<I>(fields());
      if (!seen[I]) {
        if (f.presence == Presence::Required) {
          ctx.fail("missing field `" + std::string(f.key) + "`", &container, detail::At::End);
        }
        set_default(f, out);
      }
      finish<I + 1>(seen, container, out, ctx);
    }
  }

  template <std::size_t I>
  static void fill_array(std::span<const Json> items, const Json& container, T& out, const detail::Ctx& ctx,
                         bool variant) {
    if constexpr (I < N) {
      const auto& f = std::get<I>(fields());
      if (I < items.size()) {
        read_field<I>(I, items[I], out, ctx);
      } else if (f.presence == Presence::Defaulted) {
        set_default(f, out);
      } else {
        ctx.fail("invalid length " + std::to_string(I) + ", expected " + label(variant) + " with " +
                     detail::elements(N),
                 &container, detail::At::End);
      }
      fill_array<I + 1>(items, container, out, ctx, variant);
    }
  }
};

// ---- enumerations

template <class T>
struct Codec<T, std::enable_if_t<detail::Enumerated<T>>> {
  static const auto& variants() {
    static const auto v = Enum<T>::variants();
    return v;
  }
  static constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(Enum<T>::variants())>>;
  static const std::array<std::string_view, N>& names() {
    static const std::array<std::string_view, N> n = std::apply(
        [](const auto&... v) { return std::array<std::string_view, N>{v.name...}; }, variants());
    return n;
  }

  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    using detail::At;
    if (v.is_string()) {
      std::size_t idx = lookup(v.get_ref<const std::string&>(), v, At::End, ctx);
      read_variant<0>(idx, nullptr, v, out, ctx);
      return;
    }
    if (v.is_object()) {
      const auto& members = v.get_ref<const Json::object_t&>();
      if (ctx.source == detail::Source::Text) {
        if (members.empty()) ctx.fail("expected value", &v, At::End);
      } else if (members.size() != 1) {
        ctx.invalid_value("map", "map with a single key", v);
      }
      const auto& first = members.front();
      std::size_t idx = lookup(first.first, first.second, At::KeyEnd, ctx);
      read_variant<0>(idx, &first.second, v, out, ctx);
      if (members.size() > 1) ctx.fail("expected value", &first.second, At::End);
      return;
    }
    if (ctx.source == detail::Source::Text) ctx.fail("expected value", &v, At::First);
    ctx.invalid_type(v, "string or map");
  }

  static Json write(const T& value) {
    Json out;
    bool done = false;
    std::apply([&](const auto&... var) { (write_one(var, value, out, done), ...); }, variants());
    return out;
  }

 private:
  static std::size_t lookup(const std::string& name, const Json& node, detail::At at, const detail::Ctx& ctx) {
    const auto& n = names();
    for (std::size_t i = 0; i < N; ++i) {
      if (n[i] == name) return i;
    }
    ctx.fail(detail::unknown_variant(name, n), &node, at);
  }

  template <std::size_t I>
  static void read_variant(std::size_t idx, const Json* content, const Json& whole, T& out, const detail::Ctx& ctx) {
    if constexpr (I < N) {
      if (idx != I) return read_variant<I + 1>(idx, content, whole, out, ctx);
      const auto& var = std::get<I>(variants());
      using V = std::decay_t<decltype(var)>;
      if constexpr (std::is_same_v<V, UnitVariant<T>>) {
        if (content && !content->is_null()) {
          bool empty_map = content->is_object() && content->empty();
          if (!(empty_map && ctx.source == detail::Source::Buffered)) ctx.invalid_type(*content, "unit variant");
        }
        out = var.value;
      } else {
        if (!content) ctx.fail("invalid type: unit variant, expected newtype variant", &whole, detail::At::End);
        using U = std::decay_t<decltype(*var.get(std::declval<const T&>()))>;
        U inner{};
        Codec<U>::read(*content, inner, ctx);
        out = var.make(std::move(inner));
      }
    }
  }

  template <class V>
  static void write_one(const V& var, const T& value, Json& out, bool& done) {
    if (done) return;
    if constexpr (std::is_same_v<V, UnitVariant<T>>) {
      if (value == var.value) {
        out = Json(std::string(var.name));
        done = true;
      }
    } else {
      if (auto content = var.get(value)) {
        using U = std::decay_t<decltype(*content)>;
        out = Json::object();
        out.get_ref<Json::object_t&>().Container::emplace_back(std::string(var.name), Codec<U>::write(*content));
        done = true;
      }
    }
  }
};

// ---- tagged unions: T is a std::variant of described records; Union<T> gives
//   static constexpr std::string_view name = "WriteOp", tag = "op";
//   static constexpr std::array<std::string_view, K> variants = {"publish", ...};  // alternative order

template <class T>
struct Codec<T, std::enable_if_t<detail::Unioned<T>>> {
  using U = Union<T>;
  static constexpr std::size_t K = std::variant_size_v<T>;
  static_assert(U::variants.size() == K, "one name per alternative");

  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    using detail::At;
    const std::string expected = "internally tagged enum " + std::string(U::name);
    detail::Ctx body = ctx;
    body.source = detail::Source::Buffered;
    body.number_name = nullptr;
    if (v.is_object()) {
      const Json* tag = nullptr;
      std::size_t idx = K;
      std::vector<detail::Entry> rest;
      for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
        if (key == U::tag) {
          if (tag) ctx.fail("duplicate field `" + std::string(U::tag) + "`", &value, At::KeyEnd);
          tag = &value;
          idx = identify(value, ctx);
        } else {
          rest.push_back(detail::Entry{key, &value});
        }
      }
      if (!tag) ctx.fail("missing field `" + std::string(U::tag) + "`", &v, At::End);
      guarded(v, ctx, [&] { read_object_alt<0>(idx, rest, v, out, body); });
      return;
    }
    if (v.is_array()) {
      const auto& items = v.get_ref<const Json::array_t&>();
      if (items.empty()) ctx.fail("missing field `" + std::string(U::tag) + "`", &v, At::End);
      std::size_t idx = identify(items.front(), ctx);
      std::span<const Json> rest(items.data() + 1, items.size() - 1);
      guarded(v, ctx, [&] { read_array_alt<0>(idx, rest, v, out, body); });
      return;
    }
    ctx.invalid_type(v, expected);
  }

  static Json write(const T& value) {
    return std::visit(
        [](const auto& alt) {
          using A = std::decay_t<decltype(alt)>;
          Json body = Codec<A>::write(alt);
          Json obj = Json::object();
          auto& members = obj.get_ref<Json::object_t&>();
          members.Container::emplace_back(std::string(U::tag),
                                          Json(std::string(U::variants[variant_index<A>()])));
          for (auto& m : body.get_ref<Json::object_t&>()) members.Container::emplace_back(m.first, std::move(m.second));
          return obj;
        },
        value);
  }

 private:
  template <class A, std::size_t I = 0>
  static constexpr std::size_t variant_index() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, T>, A>) return I;
    else return variant_index<A, I + 1>();
  }

  static std::size_t identify(const Json& tag, const detail::Ctx& ctx) {
    if (!tag.is_string()) ctx.invalid_type(tag, "variant identifier");
    const auto& name = tag.get_ref<const std::string&>();
    for (std::size_t i = 0; i < K; ++i) {
      if (U::variants[i] == name) return i;
    }
    ctx.fail(detail::unknown_variant(name, std::span<const std::string_view>(U::variants.data(), K)), &tag,
             detail::At::End);
  }

  // Faults inside the buffered body are reported where the union's value ends.
  template <class F>
  static void guarded(const Json& v, const detail::Ctx& ctx, F&& f) {
    try {
      f();
    } catch (const detail::Fault& fault) {
      if (ctx.source != detail::Source::Text || fault.stop != detail::kNoStop) throw;
      ctx.fail(fault.what(), &v, detail::At::End);
    }
  }

  template <std::size_t I>
  static void read_object_alt(std::size_t idx, const std::vector<detail::Entry>& rest, const Json& whole, T& out,
                              const detail::Ctx& ctx) {
    if constexpr (I < K) {
      if (idx != I) return read_object_alt<I + 1>(idx, rest, whole, out, ctx);
      using A = std::variant_alternative_t<I, T>;
      A alt{};
      if constexpr (Codec<A>::N > 0) Codec<A>::read_object(rest, whole, alt, ctx, true);
      out = std::move(alt);
    }
  }

  template <std::size_t I>
  static void read_array_alt(std::size_t idx, std::span<const Json> rest, const Json& whole, T& out,
                             const detail::Ctx& ctx) {
    if constexpr (I < K) {
      if (idx != I) return read_array_alt<I + 1>(idx, rest, whole, out, ctx);
      using A = std::variant_alternative_t<I, T>;
      A alt{};
      Codec<A>::read_array(rest, whole, alt, ctx, true);
      out = std::move(alt);
    }
  }
};

}  // namespace calderix::codec
