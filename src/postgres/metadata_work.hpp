// Marks a session busy with catalog reads (introspection, object source) for as long as the
// guard lives, so a ping answers "busy" meanwhile.
#pragma once

#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

class MetadataWork {
 public:
  explicit MetadataWork(SessionRef session) : session_(std::move(session)) { ++session_->metadata_work; }
  ~MetadataWork() { --session_->metadata_work; }
  MetadataWork(const MetadataWork&) = delete;
  MetadataWork& operator=(const MetadataWork&) = delete;

 private:
  SessionRef session_;
};

}  // namespace calderix::postgres
