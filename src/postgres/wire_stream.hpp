// The one stream type of database connections: a connected stream socket, whether a TCP
// connection to a loopback port or the local end of a tunnel connection (an owned descriptor),
// each placed on the connection loop beside the given executor (core/runtime.hpp). That thread
// serves every wait of the socket, and once a connection's driver runs there (it is spawned on
// the socket's executor), every read and write of it too: they never run at once, and a round
// trip made from the loop stays on that thread.
#pragma once

#include <boost/asio/generic/stream_protocol.hpp>
#include <chrono>
#include <cstdint>

#include "core/runtime.hpp"

namespace calderix::postgres {

using PlainSocket = asio::generic::stream_protocol::socket;

// A TCP connection to 127.0.0.1:port; throws WireError(Io) when it cannot be opened within
// the limit.
Task<PlainSocket> connect_loopback(asio::any_io_executor executor, std::uint16_t port,
                                   std::chrono::steady_clock::duration limit);

// Takes ownership of a connected stream descriptor (a tunnel connection's local end).
PlainSocket adopt_stream(asio::any_io_executor executor, int fd);

}  // namespace calderix::postgres
