// The one failure type of the Kafka client: a sentence for the user and a kind that says what
// the program does next (Connection: drop the connection; Retriable: the cluster's placement is
// moving, one more try may succeed; Fatal: give up). Broker error codes become errors here, and
// the version a request goes out at is chosen here from what the broker announced.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace calderix::kafka {

enum class KafkaErrorKind : std::uint8_t { Connection = 0, Retriable = 1, Fatal = 2 };

class KafkaError : public std::runtime_error {
 public:
  KafkaError(KafkaErrorKind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}
  KafkaErrorKind kind() const { return kind_; }
  std::string message() const { return what(); }
  // Connection and Retriable failures get one more attempt of a whole command.
  bool transient() const { return kind_ != KafkaErrorKind::Fatal; }

 private:
  KafkaErrorKind kind_;
};

KafkaError kafka_connection_error(std::string text);
KafkaError kafka_fatal_error(std::string text);
KafkaError kafka_retriable_error(std::string text);

// The error for a non-zero broker error code; subject names what the request was about
// ("the topic orders", "consumer groups").
KafkaError kafka_error_text(std::int16_t code, std::string_view subject);

// The protocol's name of a code in upper camel case ("UnknownServerError"), or
// "Unknown error code: N" outside the known range.
std::string kafka_error_name(std::int16_t code);

// API key -> (minimum, maximum) version, as the broker's ApiVersions answer listed them.
using ApiVersionTable = std::unordered_map<std::int16_t, std::pair<std::int16_t, std::int16_t>>;

// The version to send: min(broker maximum, ours), or a Fatal error when the broker lacks the
// request or needs a newer version than ours.
std::int16_t negotiate_api_version(const ApiVersionTable& table, std::int16_t api_key, std::int16_t program_max);

}  // namespace calderix::kafka
