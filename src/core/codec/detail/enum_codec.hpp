// The codec of described enumerations: a variant name, or {name: content} for a variant that
// carries a value.
#pragma once

#include "core/codec/detail/codec_detail.hpp"

namespace calderix::codec {

// ---- enumerations

template <class T>
struct Codec<T, std::enable_if_t<detail::Enumerated<T>>> {
  // Built once on first use and shared by reading and writing. A variant's position in this tuple
  // is the index that lookup returns and read_variant takes.
  static const auto& variants() {
    static const auto v = Enum<T>::variants();
    return v;
  }
  static constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(Enum<T>::variants())>>;
  // Same order as variants(), so a position found here is valid there.
  static const std::array<std::string_view, N>& names() {
    static const std::array<std::string_view, N> n = std::apply(
        [](const auto&... v) { return std::array<std::string_view, N>{v.name...}; }, variants());
    return n;
  }

  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    using detail::At;
    if (v.is_string()) {
      std::size_t idx = lookup(v.get_ref<const std::string&>(), v, At::End, ctx);
      // A bare name has no content. The null pointer tells read_variant so, which suits a unit
      // variant and is refused by one that carries a value.
      read_variant<0>(idx, nullptr, v, out, ctx);
      return;
    }
    if (v.is_object()) {
      const auto& members = v.get_ref<const Json::object_t&>();
      // In a text, only an empty object is refused up front; surplus keys wait until the first one
      // has been read. For {"a":1,"b":2} a bad name or bad content under "a" is therefore reported
      // before the extra key. The other sources refuse any size but one at once.
      if (ctx.source == detail::Source::Text) {
        if (members.empty()) ctx.fail("expected value", &v, At::End);
      } else if (members.size() != 1) {
        ctx.invalid_value("map", "map with a single key", v);
      }
      const auto& first = members.front();
      std::size_t idx = lookup(first.first, first.second, At::KeyEnd, ctx);
      read_variant<0>(idx, &first.second, v, out, ctx);
      // By now `out` already holds the first variant, so a caller must not use it after this
      // fault.
      if (members.size() > 1) ctx.fail("expected value", &first.second, At::End);
      return;
    }
    if (ctx.source == detail::Source::Text) ctx.fail("expected value", &v, At::First);
    ctx.invalid_type(v, "string or map");
  }

  static Json write(const T& value) {
    Json out;
    bool done = false;
    // Tries the variants in tuple order, and `done` makes the first match win. If none matches,
    // the result stays null.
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
        // {name: null} is accepted as the bare name. An empty object is accepted too, but only
        // inside a union's buffered body.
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
      // `get` yields something that tests false when the value is not this variant; otherwise its
      // target is the content to write.
      if (auto content = var.get(value)) {
        using U = std::decay_t<decltype(*content)>;
        out = Json::object();
        out.get_ref<Json::object_t&>().Container::emplace_back(std::string(var.name), Codec<U>::write(*content));
        done = true;
      }
    }
  }
};

}  // namespace calderix::codec
