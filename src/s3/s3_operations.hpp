// The commands that change a bucket or its objects: create and delete buckets, make folder
// markers, delete, copy and rename objects, and empty the trash prefix ".trash/". Each answers
// true or throws UserError with its sentence.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/runtime.hpp"

namespace calderix::s3 {

// Outside us-east-1 the bucket is made in the client's region (S3 refuses a bucket without a
// location there).
Task<bool> create_bucket(std::string profile, std::string bucket);
Task<bool> delete_bucket(std::string profile, std::string bucket);
// Writes the empty marker object folderPath + "/" (no second "/" when it already ends so).
Task<bool> create_folder(std::string profile, std::string bucket, std::string folder_path);
Task<bool> delete_object(std::string profile, std::string bucket, std::string key);
// A copy within the bucket; metadata given: the copy gets exactly that user metadata.
Task<bool> copy_object(std::string profile, std::string bucket, std::string source_key, std::string dest_key,
                       std::optional<std::map<std::string, std::string>> metadata);
// Copy, then delete the old key; a failed delete leaves both.
Task<bool> rename_object(std::string profile, std::string bucket, std::string old_key, std::string new_key);
// Deletes every object under ".trash/", page after page to the end.
Task<bool> delete_trash_folder(std::string profile, std::string bucket);

inline constexpr std::string_view kTrashPrefix = ".trash/";

}  // namespace calderix::s3
