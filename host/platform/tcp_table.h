// Reading of Linux's socket tables, /proc/net/tcp and /proc/net/tcp6: which accounts own
// the loopback sockets that the host's own connections and its port involve. Pure text
// work, kept apart from posix.cpp so that tests can feed it a sample table.
// Thread-safety: the functions share no state.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {

// Which sockets are asked for. `remotePort` 0 asks for the listeners on `localPort`
// that a connection to 127.0.0.1:localPort could reach (127.0.0.1 or any address, IPv4
// or IPv6); otherwise the sockets bound to a loopback address on `localPort` and
// connected to 127.0.0.1:remotePort.
struct TcpQuery {
  std::uint16_t localPort = 0;
  std::uint16_t remotePort = 0;
};

namespace tcp_table_detail {

inline bool hexValue(std::string_view text, std::uint64_t* out) {
  if (text.empty() || text.size() > 16) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  *out = value;
  return true;
}

// One end of a socket. Only IPv4 matters: a connection to 127.0.0.1 is IPv4, or
// IPv4-mapped IPv6 on an IPv6 socket.
struct Endpoint {
  unsigned char v4[4] = {0, 0, 0, 0};
  bool wildcard = false;  // the unspecified address of either family
  std::uint16_t port = 0;
};

// An address of 4 or 16 bytes in network order; false for an IPv6 address that is
// neither IPv4-mapped nor unspecified, which a connection to 127.0.0.1 never uses.
inline bool endpointOf(const unsigned char* bytes, std::size_t size, std::uint16_t port,
                       Endpoint* out) {
  static const unsigned char kZero[12] = {};
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  out->port = port;
  if (size == 4) {
    std::memcpy(out->v4, bytes, 4);
  } else {
    if (size != 16) return false;
    if (std::memcmp(bytes, kZero, 12) == 0 && std::memcmp(bytes + 12, kZero, 4) == 0) {
      out->wildcard = true;
      return true;
    }
    if (std::memcmp(bytes, kMapped, 12) != 0) return false;
    std::memcpy(out->v4, bytes + 12, 4);
  }
  out->wildcard = out->v4[0] == 0 && out->v4[1] == 0 && out->v4[2] == 0 && out->v4[3] == 0;
  return true;
}

// One address as the kernel prints it: groups of 8 hex digits, each the machine's own
// reading of 4 bytes in network order, then ":" and the port in hex.
inline bool endpoint(std::string_view text, Endpoint* out) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view address = text.substr(0, colon);
  std::uint64_t port = 0;
  if (!hexValue(text.substr(colon + 1), &port) || port > 0xFFFF) return false;
  if (address.size() != 8 && address.size() != 32) return false;
  unsigned char bytes[16];
  for (std::size_t group = 0; group < address.size() / 8; ++group) {
    std::uint64_t value = 0;
    if (!hexValue(address.substr(group * 8, 8), &value)) return false;
    const auto word = static_cast<std::uint32_t>(value);
    std::memcpy(bytes + group * 4, &word, 4);
  }
  return endpointOf(bytes, address.size() / 2, static_cast<std::uint16_t>(port), out);
}

inline bool isLoopback(const Endpoint& e) { return !e.wildcard && e.v4[0] == 127; }
inline bool isLocalHost(const Endpoint& e) {
  return !e.wildcard && e.v4[0] == 127 && e.v4[1] == 0 && e.v4[2] == 0 && e.v4[3] == 1;
}

// The next white-space separated field of `line` from `*pos`.
inline std::string_view field(std::string_view line, std::size_t* pos) {
  while (*pos < line.size() && (line[*pos] == ' ' || line[*pos] == '\t')) ++*pos;
  const std::size_t start = *pos;
  while (*pos < line.size() && line[*pos] != ' ' && line[*pos] != '\t') ++*pos;
  return line.substr(start, *pos - start);
}

}  // namespace tcp_table_detail

// Whether one socket (its two ends, and whether it listens) answers `query`. A socket
// in TIME_WAIT is never asked about: the system owns it, and it holds no program's.
inline bool tcpRowMatches(const TcpQuery& query, const tcp_table_detail::Endpoint& here,
                          const tcp_table_detail::Endpoint& there, bool listening) {
  using namespace tcp_table_detail;
  if (here.port != query.localPort) return false;
  if (query.remotePort == 0) return listening && (here.wildcard || isLocalHost(here));
  return !listening && isLoopback(here) && there.port == query.remotePort && isLocalHost(there);
}

// Appends to `owners` the owner uid of every row of `table` (the whole text of one of
// the two files) that matches `query`.
inline void tcpTableOwners(std::string_view table, const TcpQuery& query,
                           std::vector<std::uint32_t>* owners) {
  using namespace tcp_table_detail;
  constexpr std::string_view kListen = "0A";
  constexpr std::string_view kTimeWait = "06";
  std::size_t lineStart = table.find('\n');  // the first line names the columns
  while (lineStart != std::string_view::npos && lineStart < table.size()) {
    const std::size_t lineEnd = table.find('\n', lineStart + 1);
    const std::string_view line = table.substr(
        lineStart + 1, (lineEnd == std::string_view::npos ? table.size() : lineEnd) - lineStart - 1);
    lineStart = lineEnd;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    std::size_t pos = 0;
    const std::string_view slot = field(line, &pos);
    const std::string_view local = field(line, &pos);
    const std::string_view remote = field(line, &pos);
    const std::string_view state = field(line, &pos);
    field(line, &pos);
    field(line, &pos);
    field(line, &pos);
    const std::string_view uidText = field(line, &pos);
    Endpoint here, there;
    if (slot.empty() || !endpoint(local, &here) || !endpoint(remote, &there)) continue;
    if (state == kTimeWait || !tcpRowMatches(query, here, there, state == kListen)) continue;
    std::uint32_t uid = 0;
    bool digits = !uidText.empty();
    for (char c : uidText) {
      if (c < '0' || c > '9') digits = false;
      else uid = uid * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!digits) continue;
    owners->push_back(uid);
  }
}

}  // namespace platform
