// The reading of Linux's socket tables, fed sample text of /proc/net/tcp and tcp6 as a
// little-endian machine prints them.
#include "tcp_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TcpQuery;
using platform::tcpTableOwners;

// 127.0.0.1:43176 listening (uid 1000), a client 127.0.0.1:50000 of uid 65534 connected
// to it, the host's end of that connection, a TIME_WAIT leftover of another client and
// a listener on another port.
const std::string kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:A8A8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
    "   1: 0100007F:C350 0100007F:A8A8 01 00000000:00000000 00:00000000 00000000 65534        0 2 1 0\n"
    "   2: 0100007F:A8A8 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0\n"
    "   3: 0100007F:C351 0100007F:A8A8 06 00000000:00000000 03:00000000 00000000     0        0 0 3 0\n"
    "   4: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000    33        0 4 1 0\n";

// An IPv6 listener on every address of port 43176 (uid 7) and an IPv6 client with an
// IPv4-mapped address, 127.0.0.1:50002 (uid 8); a plain IPv6 [::1] client is no
// connection to 127.0.0.1.
const std::string kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:A8A8 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     7        0 5 1 0\n"
    "   1: 0000000000000000FFFF00000100007F:C352 0000000000000000FFFF00000100007F:A8A8 01 00000000:00000000 00:00000000 00000000     8        0 6 1 0\n"
    "   2: 00000000000000000000000001000000:C353 00000000000000000000000001000000:A8A8 01 00000000:00000000 00:00000000 00000000     9        0 7 1 0\n";

std::vector<std::uint32_t> owners(const std::string& table, TcpQuery query) {
  std::vector<std::uint32_t> found;
  tcpTableOwners(table, query, &found);
  return found;
}

TEST(TcpTable, FindsThePeerEndOfAConnectionAndItsOwner) {
  EXPECT_EQ(owners(kTcp, {50000, 43176}), std::vector<std::uint32_t>{65534});
  EXPECT_EQ(owners(kTcp6, {50002, 43176}), std::vector<std::uint32_t>{8});
  EXPECT_TRUE(owners(kTcp, {50001, 43176}).empty());  // TIME_WAIT: nobody's socket
  EXPECT_TRUE(owners(kTcp6, {50003, 43176}).empty());  // [::1] is not 127.0.0.1
  EXPECT_TRUE(owners(kTcp, {50000, 80}).empty());
}

TEST(TcpTable, FindsEveryListenerThatAConnectionToThePortCouldReach) {
  EXPECT_EQ(owners(kTcp, {43176, 0}), std::vector<std::uint32_t>{1000});
  EXPECT_EQ(owners(kTcp6, {43176, 0}), std::vector<std::uint32_t>{7});
  EXPECT_EQ(owners(kTcp, {80, 0}), std::vector<std::uint32_t>{33});
  EXPECT_TRUE(owners(kTcp, {8080, 0}).empty());
}

TEST(TcpTable, EveryPrefixOfATableReadsOrIsLeftOutWithoutCrashing) {
  for (std::size_t n = 0; n <= kTcp6.size(); ++n) (void)owners(kTcp6.substr(0, n), {50002, 43176});
  for (std::size_t n = 0; n <= kTcp.size(); ++n) (void)owners(kTcp.substr(0, n), {43176, 0});
  EXPECT_TRUE(owners("garbage\n 0: zz:zz yy:yy 0A a b c 1\n", {43176, 0}).empty());
}

}  // namespace
