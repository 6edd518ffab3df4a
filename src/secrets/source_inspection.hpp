// A SOPS-encrypted JSON file that is not managed yet, looked at without decrypting it: a local
// file or an S3 object, its SOPS metadata (keys, selectors, wrapper keys and secret names, all
// of which SOPS leaves in clear text), its SHA-256 and, for S3, the object's identity and the
// bucket's versioning. Reads only; takes no lock and writes nothing.
#pragma once

#include <optional>
#include <string>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"
#include "secrets/secrets_records.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/sops_metadata.hpp"

namespace calderix::secrets {

struct SourceInspection {
  SopsSummary summary;
  std::optional<S3ObjectInfo> object;
  std::optional<bool> versioning_enabled;
  std::string sha256;
};

// The bytes of a local source: "Choose a file." without a path, else the checks and sentences
// of a repository copy's read (a ".json" file in an existing folder, at most 1 MiB).
std::string read_local_source(const SourceRef& source);

// The SOPS metadata of a candidate's bytes: "File is not UTF-8 JSON." for bytes that are not
// UTF-8, else the sentences of the metadata reader.
SopsSummary read_source_metadata(const std::string& bytes);

// Throws UserError with the sentence for the user.
Task<SourceInspection> secrets_inspect_source(SourceRef source);

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::SourceInspection, "SourceInspection", false, required("summary", &A::summary),
                optional("object", &A::object), optional("versioningEnabled", &A::versioning_enabled),
                required("sha256", &A::sha256));
