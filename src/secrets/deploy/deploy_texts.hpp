// The sentences of deploying managed secrets files, directly and through Terraform.
#pragma once

#include <string_view>

namespace calderix::secrets::deploy::texts {

// Holds the fixed wording that deploys report: notes on a compared secret, warnings on a plan,
// reasons a plan went stale, and errors. Texts with {} are templates. The direct deploy code fills
// its templates through fmt::runtime, so the compiler does not check them against their arguments:
// adding, dropping or reordering a placeholder means changing the call that formats it too.
inline constexpr std::string_view kNoteScheduledForDeletion =
    "Secret is scheduled for deletion. Restore it in AWS before deploying.";
inline constexpr std::string_view kNoteBinary = "Current value is binary; it will be replaced by the JSON string.";
inline constexpr std::string_view kNoteNotObject = "Current value is not a JSON object; it will be replaced.";
inline constexpr std::string_view kNoteFormatOnly =
    "Same keys and values, different encoding; Terraform would also rewrite it.";

// These three are fragments with no subject or full stop, worded to follow a secret name: "app/db"
// and the first one read "app/db changed after the plan".
inline constexpr std::string_view kChangedAfterPlan = "changed after the plan";
inline constexpr std::string_view kDeletedAfterPlan = "was deleted after the plan";
inline constexpr std::string_view kCreatedAfterPlan = "was created after the plan";

inline constexpr std::string_view kDeploysThroughTerraform = "This file deploys through Terraform.";
inline constexpr std::string_view kSetDirectTarget = "Set a direct deploy target first.";
inline constexpr std::string_view kDeploysDirectly = "This file deploys directly, not through Terraform.";
inline constexpr std::string_view kTargetGone = "That Terraform target no longer exists.";
inline constexpr std::string_view kInvalidSecretName = "Invalid secret name.";
inline constexpr std::string_view kInvalidRegion = "Choose a valid target region.";
// The placeholder takes the secret's name. plan_direct_deploy adds one such warning for each
// secret whose string holds a byte above 0x7F.
inline constexpr std::string_view kNonAsciiWarning =
    "{} contains non-ASCII text; Terraform normalizes strings to Unicode NFC, so its bytes may differ if the text is "
    "not already NFC.";
// Added to a direct plan unless versioning is known to be on, so an unknown state brings the
// warning too.
inline constexpr std::string_view kVersioningWarning =
    "Bucket versioning is off: the plan is pinned by ETag only, and the deployed version cannot be recovered from S3 "
    "history.";

// The kStale texts come back as reasons in a result with status "stale"; they are not thrown.
// kConfirmationMismatch and kObjectMissing are thrown as UserError instead.
inline constexpr std::string_view kStaleTarget = "The file's deploy target changed after this plan.";
// Filled in this order: profile, the account it resolves to now, the account in the plan. All
// three are strings, so swapped arguments would still format and simply mislead.
inline constexpr std::string_view kStaleAccount = "Profile '{}' now resolves to account {}, not {}.";
inline constexpr std::string_view kStaleObject = "The encrypted file in S3 changed after this plan was made.";
inline constexpr std::string_view kStaleDocument = "The decrypted file no longer matches the plan.";
inline constexpr std::string_view kConfirmationMismatch =
    "The confirmation does not match the plan. Review the plan again.";
inline constexpr std::string_view kObjectMissing = "The encrypted file does not exist in S3.";
inline constexpr std::string_view kNotAttempted = "Scheduled for deletion in AWS.";
// Used when the write calls succeeded and only the read-back failed. The item still gets status
// "failed", so the text has to say that the value was written.
inline constexpr std::string_view kCouldNotVerify = "Written, but could not verify: {}";
inline constexpr std::string_view kNotHoldingPlanned =
    "Written, but AWSCURRENT does not hold the planned value. Re-plan to inspect.";

inline constexpr std::string_view kNotInitialized = "Terraform is not initialized in this directory.";
inline constexpr std::string_view kBackendUnreadable = "Terraform's backend cache is unreadable.";
// Takes the setting's name, then the initialized value, then the needed one.
inline constexpr std::string_view kBackendMismatch = "Initialized backend {} is \"{}\", this target needs \"{}\".";

inline constexpr std::string_view kCouldNotStart = "Could not start terraform.";
inline constexpr std::string_view kRunTableUnavailable = "Run table unavailable.";
inline constexpr std::string_view kRunIdBusy = "A run with this ID is already in progress.";
inline constexpr std::string_view kCancelling = "Cancelling: sent interrupt so Terraform can release its state lock\u2026";
// The 30s is plain text and does not follow a change to the timeout itself.
inline constexpr std::string_view kKilling =
    "Terraform did not stop within 30s; killing it. Check for a stuck state lock.";

inline constexpr std::string_view kInvalidRunId = "Invalid run ID.";
inline constexpr std::string_view kUnknownStep = "Unknown Terraform step.";
inline constexpr std::string_view kDirectoryBusy = "Terraform is already running in this directory.";
inline constexpr std::string_view kRunTableGone = "Terraform run table unavailable.";
inline constexpr std::string_view kPlanTableGone = "Plan table unavailable.";
inline constexpr std::string_view kRepoMismatch = "The repository copy does not match S3. Sync it before planning.";
// The placeholder stands before a new sentence, so its argument has to be a full sentence with its
// own full stop. kPlanDiscarded works the same way.
inline constexpr std::string_view kRunInitFirst = "{} Run init for this target first.";
inline constexpr std::string_view kShowFailed = "terraform show could not read the saved plan.";
inline constexpr std::string_view kShowUnreadable = "terraform show returned unreadable JSON.";
inline constexpr std::string_view kNoSavedPlan = "No saved plan for this target. Plan first.";
inline constexpr std::string_view kRepoChanged = "The repository file changed after the plan.";
inline constexpr std::string_view kS3Changed = "The S3 file changed after the plan.";
inline constexpr std::string_view kTargetChanged = "The target's folder or init arguments changed after the plan.";
inline constexpr std::string_view kPlanDiscarded = "{} The saved plan was discarded; plan again.";
inline constexpr std::string_view kTerraformStale =
    "Terraform rejected the saved plan as stale (state changed since planning). Plan again.";
inline constexpr std::string_view kValuesUnreadable =
    "The file's values could not be read, so Terraform's output could not be masked: {}";

}  // namespace calderix::secrets::deploy::texts
