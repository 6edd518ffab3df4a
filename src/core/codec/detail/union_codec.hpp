// The codec of tagged unions: a std::variant of described records, told apart by a tag field.
#pragma once

#include "core/codec/detail/record_codec.hpp"

namespace calderix::codec {

// ---- tagged unions: T is a std::variant of described records; Union<T> gives
//   static constexpr std::string_view name = "WriteOp", tag = "op";
//   static constexpr std::array<std::string_view, K> variants = {"publish", ...};  // alternative order

template <class T>
struct Codec<T, std::enable_if_t<detail::Unioned<T>>> {
  using U = Union<T>;
  static constexpr std::size_t K = std::variant_size_v<T>;
  // Names and alternatives are matched by position, so a count that differs would index past one
  // of them.
  static_assert(U::variants.size() == K, "one name per alternative");

  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    using detail::At;
    const std::string expected = "internally tagged enum " + std::string(U::name);
    // The body is read with its own settings: Buffered wording, and no integer name inherited from
    // an enclosing field. The outer ctx stays in use for the tag and for placing faults.
    detail::Ctx body = ctx;
    body.source = detail::Source::Buffered;
    body.number_name = nullptr;
    if (v.is_object()) {
      const Json* tag = nullptr;
      std::size_t idx = K;
      // The tag may come anywhere in the object, so the other entries are held back until the
      // whole object has been walked. They keep their order and point into `v`.
      std::vector<detail::Entry> rest;
      for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
        if (key == U::tag) {
          if (tag) ctx.fail("duplicate field `" + std::string(U::tag) + "`", &value, At::KeyEnd);
          tag = &value;
          // An unknown or non-string tag is refused at once, before any fault in the body can be
          // noticed.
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
      // Rules out the empty array before front() is called and before size() - 1 could wrap
      // around.
      if (items.empty()) ctx.fail("missing field `" + std::string(U::tag) + "`", &v, At::End);
      std::size_t idx = identify(items.front(), ctx);
      // The first element is the tag and the rest fill the record's fields in order: ["publish",
      // 1, 2] gives 1 to the first field and 2 to the second.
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
          // The record is written on its own first, then its members are moved in behind the tag,
          // so the tag is always the first key. A record with a field of the tag's name would put
          // that key in twice, as nothing here looks for duplicates.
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
  // Finds the alternative by type, so each alternative must be a distinct type; a repeated one
  // would get the name of its first occurrence.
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
      // Only a fault without a position, met while reading a text, is raised again through the
      // outer ctx. One that already has a stop goes on unchanged, which keeps a more exact place,
      // and other sources have no text position to add.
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
      // A record without fields skips this call, so extra keys beside its tag are accepted even if
      // it denies unknown ones.
      if constexpr (Codec<A>::N > 0) Codec<A>::read_object(rest, whole, alt, ctx, true);
      // Assigned only after the alternative was read in full, so a refusal leaves the caller's
      // variant alone.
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
      // No test of array_form here: the positional form works for any alternative once the tag
      // comes first. A record with no fields still has its element count checked.
      Codec<A>::read_array(rest, whole, alt, ctx, true);
      out = std::move(alt);
    }
  }
};

}  // namespace calderix::codec
