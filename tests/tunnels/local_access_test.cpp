/*
 * Checks how forwards are given local addresses, how bind errors are worded, and which shell
 * commands are offered for /etc/hosts. Plans mix addresses and refusal sentences, so the helpers
 * turn them into plain strings that can be compared in the order of the forwards.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/json/json.hpp"
#include "tunnels/local_access.hpp"

namespace local_access_test {

using namespace calderix;
using namespace calderix::tunnels;

namespace {

// The plan in a comparable form: "127.0.0.3:9098" or the message.
std::vector<std::string> texts(const std::vector<LocalPlanEntry>& plan) {
  std::vector<std::string> out;
  for (const auto& e : plan)
    out.push_back(std::holds_alternative<LocalAddress>(e) ? std::get<LocalAddress>(e).text() : std::get<std::string>(e));
  return out;
}

std::vector<Forward> hosts(std::vector<std::string> names, std::uint16_t port = 9098) {
  std::vector<Forward> out;
  for (auto& n : names) out.push_back({std::move(n), port});
  return out;
}

std::string no_alias(const std::string& host) {
  return host + " has no loopback address left (127.0.0.254 is the last).";
}

}  // namespace

TEST(LocalAddresses, PortMode) {
  EXPECT_TRUE(local_addresses(false, 1024, {}).empty());
  EXPECT_EQ(texts(local_addresses(false, 5432, hosts({"a", "b", "c"}, 5432))),
            (std::vector<std::string>{"127.0.0.1:5432", "127.0.0.1:5433", "127.0.0.1:5434"}));
  const auto refused = texts(local_addresses(false, std::nullopt, hosts({"a", "b"})));
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], "Choose a local port for the tunnel.");
  EXPECT_EQ(refused[1], refused[0]);
}

// Broker number n takes 127.0.0.(n+1), so b-2 gets .3 wherever it stands in the list. Names
// without a usable number then fill the free addresses in name order: alpha gets .2 and zeta .3. A
// repeated b-1 finds .2 taken and falls to .3. b-254 would need .255 and is refused although lower
// addresses are free.
TEST(LocalAddresses, AliasMode) {
  struct Case {
    std::vector<std::string> hosts;
    std::vector<std::string> plan;
  } cases[] = {
      {{"b-2.example", "b-1.example", "b-3.example"}, {"127.0.0.3:9098", "127.0.0.2:9098", "127.0.0.4:9098"}},
      {{"zeta.example", "alpha.example"}, {"127.0.0.3:9098", "127.0.0.2:9098"}},
      {{"b-1.example", "b-1.example"}, {"127.0.0.2:9098", "127.0.0.3:9098"}},
      // No broker number: assigned by name in the second pass.
      {{"b-0.example", "B-1.example", "b-12345.example", "b-1a.example"},
       {"127.0.0.3:9098", "127.0.0.2:9098", "127.0.0.4:9098", "127.0.0.5:9098"}},
      {{"b-254.example", "b-253.example"}, {no_alias("b-254.example"), "127.0.0.254:9098"}},
      {{"b-0001"}, {"127.0.0.2:9098"}},
  };
  // The first local port of 1 has no effect here: alias entries keep the forward's own port, 9098.
  for (const auto& c : cases) EXPECT_EQ(texts(local_addresses(true, 1, hosts(c.hosts))), c.plan) << c.hosts[0];

  // There are 253 addresses, .2 to .254, for 254 hosts, so the last by name gets none. The hosts
  // are listed in reverse, which shows that names and not positions decide. Zero padding makes
  // name order match number order.
  std::vector<std::string> many;
  for (int i = 0; i < 254; ++i) many.push_back(fmt::format("h{:03}.example", 253 - i));
  const auto plan = texts(local_addresses(true, std::nullopt, hosts(many)));
  EXPECT_EQ(plan[253], "127.0.0.2:9098");  // h000, first by name
  EXPECT_EQ(plan[1], "127.0.0.254:9098");  // h252
  EXPECT_EQ(plan[0], no_alias("h253.example"));
}

TEST(LocalAddresses, BindErrorTexts) {
  const LocalAddress a{loopback_ip(3), 9098};
  EXPECT_EQ(local_bind_error_text(a, std::make_error_code(std::errc::address_in_use)),
            "Port 9098 is already in use on this computer. Choose another local port.");
  EXPECT_EQ(local_bind_error_text(a, std::make_error_code(std::errc::address_not_available)),
            "127.0.0.3 is not set up on this computer yet. Run the setup commands on the Tunnels page.");
  EXPECT_EQ(local_bind_error_text(a, std::make_error_code(std::errc::permission_denied)),
            "Could not open 127.0.0.3:9098 on this computer.");
}

// b-2 has its second flag set and gets no hosts line, while b-1 and b-3 do. far.example has no
// address, so it adds no command of either kind.
TEST(LocalSetupCommands, HostsLinesAndUndo) {
  const std::string undo = "sudo sed -i '/# Calderix tunnel$/d' /etc/hosts";
  std::vector<BrokerSetup> brokers = {
      {"b-1.example", 9098, "127.0.0.2", true, false, std::nullopt},
      {"b-2.example", 9098, "127.0.0.3", true, true, std::nullopt},
      {"b-3.example", 9098, "127.0.0.4", true, false, std::nullopt},
      {"far.example", 9098, "", false, false, std::string("no alias")},
      // A crafted file's host never reaches a command.
      {"x';reboot;'", 9098, "127.0.0.5", true, false, std::nullopt},
  };
  // The list is also an output: the refused host gets a reason and loses its address in place, as
  // checked below.
  auto commands = local_setup_commands(brokers);
  EXPECT_TRUE(commands.alias_commands.empty());
  EXPECT_EQ(commands.hosts_command,
            "printf '%s\\n' '127.0.0.2 b-1.example  # Calderix tunnel' '127.0.0.4 b-3.example  # Calderix tunnel' | "
            "sudo tee -a /etc/hosts");
  EXPECT_EQ(commands.undo_commands, std::vector<std::string>{undo});
  EXPECT_EQ(brokers[4].reason, "A forward's destination must be a host name or IPv4 address.");
  EXPECT_EQ(brokers[4].address, "");

  // With nothing left to add there is no hosts command, but the undo command is still offered.
  std::vector<BrokerSetup> ready = {{"b-1.example", 9098, "127.0.0.2", true, true, std::nullopt}};
  commands = local_setup_commands(ready);
  EXPECT_EQ(commands.hosts_command, std::nullopt);
  EXPECT_EQ(commands.undo_commands, std::vector<std::string>{undo});
}

}  // namespace local_access_test
