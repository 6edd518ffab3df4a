// Where imported text files came from, so that a page can read one again by an identifier:
// one JSON object (identifier -> local path) in import_sources.json of the data folder, read
// whole by every operation and replaced atomically by the two that change it, all under one
// process-wide lock. An unreadable or malformed file reads as an empty map.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace calderix::s3 {

using ImportSources = std::map<std::string, std::string>;

std::filesystem::path import_sources_path();  // in the data folder

ImportSources load_import_sources(const std::filesystem::path& store);
// Throws UserError "Could not remember the file: {}" (or the UTF-8 sentence for a bad path).
void save_import_sources(const std::filesystem::path& store, const ImportSources& sources);

// A new random identifier for path.
std::string remember_import_source(const std::filesystem::path& store, const std::string& path);
std::optional<std::string> lookup_import_source(const std::filesystem::path& store, const std::string& id);
// Writes only when the identifier was there.
void forget_import_source(const std::filesystem::path& store, const std::string& id);

// A version 4 UUID in lower-case hyphenated form.
std::string new_source_id();

}  // namespace calderix::s3
