// Finding the EC2 instances that could carry a tunnel to a destination: where the destination
// lives in the network, which instances are online in Systems Manager, which session documents
// allow forwarding there, and a verdict for each instance, best first. Only reads AWS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "tunnels/reachability.hpp"
#include "tunnels/tunnel_records.hpp"

namespace calderix::tunnels {

struct DetectRequest {
  std::string profile;
  std::string region;
  TargetKind kind = TargetKind::Custom;
  std::optional<std::string> resource;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
};

// One judged instance, with its score for the order.
struct JudgedCandidate {
  BastionCandidate instance;
  Judgement judgement;
  BastionScore score;
};
// Ready first, then blocked, noDocument, unknown; higher scores first; unnamed before named,
// names and then instance ids by their bytes.
void order_candidates(std::vector<JudgedCandidate>& candidates);

// The `DetectResult`; a failure of the whole command throws UserError with its sentence.
Task<Json> detect_tunnel_candidates(DetectRequest request);

}  // namespace calderix::tunnels

template <>
struct calderix::codec::Record<calderix::tunnels::DetectRequest> {
  static constexpr std::string_view name = "DetectRequest";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = false;
  static auto fields() {
    using R = calderix::tunnels::DetectRequest;
    return std::make_tuple(required("profile", &R::profile), required("region", &R::region), required("kind", &R::kind),
                           defaulted("resource", &R::resource), defaulted("host", &R::host),
                           defaulted("port", &R::port));
  }
};
