// tunnels.json: the saved tunnels and the session limit, read once at start and replaced
// whole after every change.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tunnels/tunnel_records.hpp"

namespace calderix::tunnels {

// The pretty text of the file (no line break after the closing brace).
std::string tunnels_file_text(const Store& store);

// The saved tunnels and a limit within 1..20. A missing or unreadable file gives an empty
// store; a file that does not parse is moved aside as tunnels.json.bad and also gives one.
Store read_tunnels_file(const std::filesystem::path& path);

// Replaces the file (mode 0600); none on success, else the sentence for the user.
std::optional<std::string> save_tunnels_file(const std::filesystem::path& path, const Store& store);

}  // namespace calderix::tunnels
