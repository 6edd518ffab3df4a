// One running Terraform process: started in its own process group with only the environment it
// is given and no descriptor but its three standard ones, every output line masked before it
// is shown or kept, and a cancel that first interrupts Terraform (so it can release its state
// lock) and kills the group only when it has not stopped within the grace period.
//
// A run is known by the id the page chose for it. The id is claimed for the whole step
// (claim_run_id) and refused while another run holds it; secrets_terraform_cancel reaches a
// running process through the table of claimed ids.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.hpp"
#include "secrets/deploy/redaction.hpp"

namespace calderix::secrets::deploy {

inline constexpr std::size_t kOutputLineLimit = 400;
inline constexpr std::string_view kTerraformOutputEvent = "secrets://terraform-output";

struct SupervisorTimers {
  std::chrono::steady_clock::duration cancel_grace = std::chrono::seconds(30);
  std::chrono::steady_clock::duration cancel_poll = std::chrono::milliseconds(20);
};

struct TerraformProcessResult {
  std::optional<std::int32_t> exit_code;  // none when ended by a signal or unreadable
  bool cancelled = false;
  std::vector<std::string> output_lines;  // the last 400, after masking
};

// Receives each line: stream "stdout", "stderr" or "system", and the masked line.
using OutputSink = std::function<void(std::string_view stream, std::string_view line)>;

struct CancelSignal;

// Holds a run id in the table of runs until it goes out of scope.
class RunIdClaim {
 public:
  RunIdClaim() = default;
  RunIdClaim(RunIdClaim&& other) noexcept : id_(std::move(other.id_)), signal_(std::move(other.signal_)) {
    other.id_.clear();
  }
  RunIdClaim& operator=(RunIdClaim&&) = delete;
  RunIdClaim(const RunIdClaim&) = delete;
  ~RunIdClaim();
  const std::string& id() const { return id_; }
  const std::shared_ptr<CancelSignal>& signal() const { return signal_; }

 private:
  friend RunIdClaim claim_run_id(const std::string& run_id);
  std::string id_;
  std::shared_ptr<CancelSignal> signal_;
};

// Claims the id, or throws UserError "A run with this ID is already in progress.".
RunIdClaim claim_run_id(const std::string& run_id);

struct TerraformProcess {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // the whole environment
  std::shared_ptr<const SensitiveValues> values;                 // may be null: no values to hide
  OutputSink sink;
  SupervisorTimers timers;
};

// Runs the process to its end under the claimed id. Throws UserError "Could not start terraform.".
Task<TerraformProcessResult> supervise_terraform(const RunIdClaim& claim, TerraformProcess process);

// True when a running process of that run received the cancel; false when none is running.
bool cancel_terraform_run(const std::string& run_id);

// The line a run announces itself with: "$ terraform {args} (AWS_PROFILE={})", masked too. The
// value of every -backend-config=key=value is hidden whatever its length (backend settings are
// often credentials); a -backend-config=FILE names a file and stays.
std::string terraform_command_line(const std::vector<std::string>& arguments, std::string_view profile);

// The values of the -backend-config=key=value arguments, to be hidden in a run's output too.
std::vector<std::string> backend_config_values(const std::vector<std::string>& arguments);

}  // namespace calderix::secrets::deploy
