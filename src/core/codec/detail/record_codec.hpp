// The codec of described records: object and positional array forms, and the object written.
#pragma once

#include "core/codec/detail/codec_detail.hpp"

namespace calderix::codec {

// ---- records

template <class T>
struct Codec<T, std::enable_if_t<detail::Described<T>>> {
  using R = Record<T>;
  static_assert(requires { R::array_form; }, "a record states whether it reads the positional array form");
  // Built once. A field's position in this tuple serves as its index in keys(), in `seen` and in
  // the positional array form, so reordering fields changes which array element each one reads.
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

  // `variant` is true when a union reads the record as one of its alternatives, and only changes
  // the wording of a refusal.
  static std::string label(bool variant) { return std::string(variant ? "struct variant " : "struct ") + std::string(R::name); }

  // Fields are stored into `out` as they are read, so a refusal part-way leaves it partly filled.
  // An array is refused as a wrong type unless the record allows the positional form.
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
    // Tracks which fields have appeared, for two purposes: refusing a repeated key, and letting
    // finish() find those still owed a default or an error.
    std::array<bool, N> seen{};
    for (const auto& e : entries) {
      std::size_t idx = index_of(e.key);
      // index_of returns N for a key the record does not describe.
      if (idx == N) {
        if constexpr (detail::deny_unknown<R>()) {
          ctx.fail(detail::unknown_field(e.key, keys()), e.value, detail::At::KeyEnd);
        }
        continue;
      }
      // Tested before the value is read, so a repeated key is reported even if its second value is
      // also bad.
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
    // Runs after the first N elements were read, so a bad element among them is reported before
    // the surplus. With N = 2 and four elements, a text is faulted at the third, items[2], while
    // the other sources report invalid length 4 for the whole array.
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
                // Each field has its own lambda call, so this return skips one field and the fold
                // goes on with the next. Keys come out in the order the fields are described.
                if (!f.written) return;
                using M = typename std::decay_t<decltype(f)>::Member;
                // The has_value() call must not be compiled for members that are not optional,
                // hence the compile-time test around it.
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
        // Set even when null, so a name given to an enclosing field does not reach this one. It
        // carries on through optionals, lists and maps to the integers inside them.
        inner.number_name = f.number_name;
        Codec<M>::read(v, out.*f.member, inner);
      } else {
        read_field<I + 1>(idx, v, out, ctx);
      }
    }
  }

  // Overwrites whatever `out` held, so an absent field never keeps a value from the caller.
  // Without a stated default the member becomes value-initialized.
  template <class F>
  static void set_default(const F& f, T& out) {
    using M = typename F::Member;
    out.*f.member = f.default_value ? *f.default_value : M{};
  }

  // Goes through the fields in described order, so with several required ones missing the first
  // described is the one reported.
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

}  // namespace calderix::codec
