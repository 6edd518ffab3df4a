// The bytes of one accepted local connection carried both ways through a session stream. Each
// direction ends as it ended on the other side: an end of file is passed on as an end of file,
// and a stream that the session cut short (stopped, failed, replaced) resets the connection,
// so the local program sees an error instead of taking a partial answer for the whole.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "core/runtime.hpp"
#include "ssm/session_stream.hpp"

namespace calderix::tunnels {

Task<void> relay_local_connection(asio::ip::tcp::socket connection, ssm::LocalStream stream);

}  // namespace calderix::tunnels
