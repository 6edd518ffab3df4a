// Saved tunnels as the user describes them, their JSON form (in tunnels.json and in the
// `tunnel` argument of the commands) and the checks a tunnel passes before it is saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::tunnels {

// One destination of a tunnel, as the bastion sees it.
struct Forward {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const Forward&) const = default;
};

enum class TargetKind { Rds, Msk, Valkey, Custom };

std::string_view default_document_name();

struct SavedTunnel {
  std::string id;
  std::string name;
  std::string profile;
  std::string region;
  std::string instance_id;
  std::string document_name{default_document_name()};
  TargetKind kind = TargetKind::Custom;
  std::optional<std::string> resource;
  std::vector<Forward> forwards;
  bool keep_open = false;
  bool local_access = false;
  std::optional<std::uint16_t> local_port;
  bool operator==(const SavedTunnel&) const = default;
};

inline constexpr std::uint64_t kDefaultMaxSessions = 6;
inline constexpr std::uint64_t kMostMaxSessions = 20;
inline constexpr std::size_t kMostForwards = 32;

// The content of tunnels.json.
struct Store {
  std::uint64_t max_sessions = kDefaultMaxSessions;
  std::vector<SavedTunnel> tunnels;
};

// 1 to 253 bytes of ASCII letters, digits, "-" and ".", not starting with "-" or ".".
bool is_forward_host(std::string_view text);

// Whether `resource` names what a tunnel of `kind` (not Custom) reaches.
bool resource_is_valid(TargetKind kind, std::string_view resource);

// The first local port for `count` destinations: the port, or the sentence that refuses it.
std::variant<std::uint16_t, std::string> first_local_port(std::optional<std::uint16_t> local_port, std::size_t count);

// The tunnel with its values normalised, or the sentence that refuses it.
std::variant<SavedTunnel, std::string> validate_saved_tunnel(SavedTunnel tunnel);

}  // namespace calderix::tunnels

template <>
struct calderix::codec::Enum<calderix::tunnels::TargetKind> {
  static auto variants() {
    using K = calderix::tunnels::TargetKind;
    return std::make_tuple(unit("rds", K::Rds), unit("msk", K::Msk), unit("valkey", K::Valkey),
                           unit("custom", K::Custom));
  }
};

template <>
struct calderix::codec::Record<calderix::tunnels::Forward> {
  static constexpr std::string_view name = "Forward";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = true;
  static auto fields() {
    using F = calderix::tunnels::Forward;
    return std::make_tuple(required("host", &F::host), required("port", &F::port));
  }
};

template <>
struct calderix::codec::Record<calderix::tunnels::SavedTunnel> {
  static constexpr std::string_view name = "SavedTunnel";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = true;
  static auto fields() {
    using T = calderix::tunnels::SavedTunnel;
    return std::make_tuple(
        defaulted("id", &T::id), required("name", &T::name), required("profile", &T::profile),
        required("region", &T::region), required("instanceId", &T::instance_id),
        defaulted("documentName", &T::document_name, std::string(calderix::tunnels::default_document_name())),
        required("kind", &T::kind), defaulted("resource", &T::resource), required("forwards", &T::forwards),
        defaulted("keepOpen", &T::keep_open), defaulted("localAccess", &T::local_access),
        defaulted("localPort", &T::local_port));
  }
};

template <>
struct calderix::codec::Record<calderix::tunnels::Store> {
  static constexpr std::string_view name = "Store";
  static constexpr bool deny_unknown = false;
  static constexpr bool array_form = true;
  static auto fields() {
    using S = calderix::tunnels::Store;
    return std::make_tuple(defaulted("maxSessions", &S::max_sessions, calderix::tunnels::kDefaultMaxSessions),
                           defaulted("tunnels", &S::tunnels));
  }
};
