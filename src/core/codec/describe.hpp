// Describing a record, an enumeration or a tagged union once, so the codec can read and write it.
//
// A record is described by specialising Record<T>:
//
//   template <> struct codec::Record<Forward> {
//     static constexpr std::string_view name = "Forward";
//     static constexpr bool deny_unknown = true;     // optional, default false: unknown keys ignored
//     static constexpr bool array_form = false;      // required: whether [values...] is read too
//     static auto fields() {
//       return std::make_tuple(codec::required("host", &Forward::host),
//                              codec::required("port", &Forward::port));
//     }
//   };
//
// Every record states `array_form`: true when its values may also come as a positional array
// (in field order), false when only the object form is read. Writing always gives the object.
//
// Fields: required(key, member), optional(key, member) for a std::optional member (absent
// or null: none; still required in array form), defaulted(key, member[, value]) (absent:
// the value, or the member type's empty value). Modifiers: .skip_none() leaves the key
// out when the value is none, .never_written() reads but never writes the field,
// .usize() names the kind "usize" in refusals.
//
// CALDERIX_RECORD describes a record in one statement at global scope (A names the record in
// the field list); a record that refuses unknown keys is written out as above:
//
//   CALDERIX_RECORD(calderix::ec2::InstanceArgs, "InstanceArgs", false,
//                   required("profile", &A::profile), required("instance", &A::instance));
//
// An enumeration is described by Enum<T>::variants() (unit(...) and newtype(...) variants); a
// tagged union (a std::variant of described records) by Union<T> with its name, tag and the
// names of its alternatives.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace calderix::codec {

// A refused value: what() is the sentence for the user.
class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const std::string& sentence) : std::runtime_error(sentence) {}
};

template <class T>
struct Record;
template <class T>
struct Enum;
template <class T>
struct Union;

enum class Presence { Required, Optional, Defaulted };

template <class T, class M>
struct Field {
  using Owner = T;
  using Member = M;
  std::string_view key;
  M T::*member;
  Presence presence;
  std::optional<M> default_value;
  bool skip_when_none = false;
  bool written = true;
  const char* number_name = nullptr;

  Field skip_none() const {
    Field f = *this;
    f.skip_when_none = true;
    return f;
  }
  Field never_written() const {
    Field f = *this;
    f.written = false;
    return f;
  }
  Field usize() const {
    Field f = *this;
    f.number_name = "usize";
    return f;
  }
};

template <class T, class M>
Field<T, M> required(std::string_view key, M T::*member) {
  return Field<T, M>{key, member, Presence::Required, std::nullopt};
}
template <class T, class M>
Field<T, M> optional(std::string_view key, M T::*member) {
  return Field<T, M>{key, member, Presence::Optional, std::nullopt};
}
template <class T, class M>
Field<T, M> defaulted(std::string_view key, M T::*member) {
  return Field<T, M>{key, member, Presence::Defaulted, std::nullopt};
}
template <class T, class M, class V>
Field<T, M> defaulted(std::string_view key, M T::*member, V value) {
  return Field<T, M>{key, member, Presence::Defaulted, M(std::move(value))};
}

// A variant of an enumeration that carries nothing. `value` is what reading gives; writing
// picks the first variant whose value equals the one written.
template <class T>
struct UnitVariant {
  std::string_view name;
  T value;
};
template <class T>
UnitVariant<T> unit(std::string_view name, T value) {
  return UnitVariant<T>{name, std::move(value)};
}

// A variant that carries one value of kind U, given as {"name": value}.
template <class T, class U>
struct NewtypeVariant {
  std::string_view name;
  T (*make)(U);
  std::optional<U> (*get)(const T&);
};
template <class U, class T>
NewtypeVariant<T, U> newtype(std::string_view name, T (*make)(U), std::optional<U> (*get)(const T&)) {
  return NewtypeVariant<T, U>{name, make, get};
}

// The byte value chosen by the user: text or Base64 text (decoded by its user).
struct Data {
  std::optional<std::string> text;
  std::optional<std::string> base64;
  bool operator==(const Data&) const = default;
};

template <>
struct Record<Data> {
  static constexpr std::string_view name = "Data";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = true;
  static auto fields() {
    return std::make_tuple(defaulted("text", &Data::text).skip_none(), defaulted("base64", &Data::base64).skip_none());
  }
};

}  // namespace calderix::codec

#define CALDERIX_RECORD(Type, Name, ArrayForm, ...)   \
  template <>                                         \
  struct calderix::codec::Record<Type> {              \
    static constexpr std::string_view name = Name;    \
    static constexpr bool array_form = ArrayForm;     \
    static auto fields() {                            \
      using A [[maybe_unused]] = Type;                \
      return std::make_tuple(__VA_ARGS__);            \
    }                                                 \
  }
