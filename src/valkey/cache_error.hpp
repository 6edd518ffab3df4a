// The failure of every Valkey client function: one sentence for the page and a kind that
// tells the caller what to do with the connection (a connection-kind failure means the
// connection is broken; a request-kind one never reached the cache). Commands let it reach the
// dispatcher, which answers the page with the sentence alone.
#pragma once

#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace calderix::valkey {

enum class CacheErrorKind { Connection, Permission, Reply, Request, Uncertain };

class CacheError : public UserError {
 public:
  CacheError(CacheErrorKind kind, std::string sentence) : UserError(std::move(sentence)), kind_(kind) {}
  CacheErrorKind kind() const { return kind_; }
  // The cache took a command and gave no complete answer within the reply limit: it is there but
  // silent, so a fresh connection would only wait once more.
  bool unanswered() const { return unanswered_; }
  CacheError& mark_unanswered() {
    unanswered_ = true;
    return *this;
  }

 private:
  CacheErrorKind kind_;
  bool unanswered_ = false;
};

inline CacheError request_error(std::string sentence) { return {CacheErrorKind::Request, std::move(sentence)}; }
inline CacheError connection_error(std::string sentence) {
  return {CacheErrorKind::Connection, std::move(sentence)};
}

// "The cache answered: {}" with the first 300 characters of the error reply; kind permission
// when the reply starts with NOPERM (exact case), else reply.
CacheError cache_error_reply(std::string_view reply_text);

}  // namespace calderix::valkey
