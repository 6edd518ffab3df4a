#include "secrets/deploy/terraform_supervisor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fstream>
#include <mutex>

#include "core/errors.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets::deploy {
namespace {

const std::string kMark(kRedactedMarker);

struct Seen {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> lines;
  void add(std::string_view stream, std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(stream, line);
  }
  bool has(std::string_view line) {
    std::lock_guard lock(mu);
    for (const auto& l : lines) {
      if (l.second == line) return true;
    }
    return false;
  }
  std::vector<std::string> of(std::string_view stream) {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.first == stream) out.push_back(l.second);
    }
    return out;
  }
};

class Supervisor : public ::testing::Test {
 protected:
  // A script run by /bin/sh as the program.
  std::string script(const std::string& name, const std::string& body) {
    const auto path = dir.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  TerraformProcess process(const std::string& program, std::vector<std::string> values = {}) {
    TerraformProcess p;
    p.program = program;
    p.environment = {{"PATH", "/usr/bin:/bin"}, {"ONLY_THIS", "yes"}};
    p.values = std::make_shared<SensitiveValues>(values);
    p.sink = [this](std::string_view s, std::string_view l) { seen.add(s, l); };
    p.timers.cancel_grace = std::chrono::milliseconds(100);
    p.timers.cancel_poll = std::chrono::milliseconds(2);
    return p;
  }

  // Runs the process; when cancel_on is given, cancels the run once that line was seen and
  // records what the cancels answered.
  TerraformProcessResult run(const std::string& id, TerraformProcess p, std::optional<std::string> cancel_on = {}) {
    asio::io_context io;
    std::optional<TerraformProcessResult> result;
    std::exception_ptr error;
    auto claim = std::make_shared<RunIdClaim>(claim_run_id(id));
    asio::co_spawn(
        io, [&]() -> Task<void> { result = co_await supervise_terraform(*claim, std::move(p)); },
        [&](std::exception_ptr e) { error = e; });
    if (cancel_on) {
      asio::co_spawn(
          io,
          [&, id]() -> Task<void> {
            asio::steady_timer t(io);
            while (!seen.has(*cancel_on)) {
              t.expires_after(std::chrono::milliseconds(2));
              co_await t.async_wait(asio::use_awaitable);
            }
            cancel_answers.push_back(cancel_terraform_run(id));
            cancel_answers.push_back(cancel_terraform_run(id));
            // The id stays claimed while the interrupted process may still be running.
            try {
              (void)claim_run_id(id);
              reclaimed_while_running = true;
            } catch (const UserError& e) {
              reclaim_refusal = e.what();
            }
          },
          [](std::exception_ptr) {});
    }
    io.run();
    if (error) std::rethrow_exception(error);
    return *result;
  }

  testing::TempDir dir;
  Seen seen;
  std::vector<bool> cancel_answers;
  bool reclaimed_while_running = false;
  std::string reclaim_refusal;
};

TEST_F(Supervisor, KeepsTheLast400LinesAndMasksEachBeforeItIsShown) {
  const auto program = script("many", R"(i=1
while [ $i -le 1000 ]; do echo "line $i pw=hunter2222"; i=$((i+1)); done
printf 'key AKIAABCDEFGHIJKLMNOP\n-----BEGIN PRIVATE KEY-----\nMIIEvQ\n-----END PRIVATE KEY-----\n' >&2
printf 'bad \377 byte\nno newline at end'
exit 3
)");
  const auto r = run("many-lines", process(program, {"hunter2222"}));
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.cancelled);
  const auto out = seen.of("stdout");
  ASSERT_EQ(out.size(), 1002u);
  EXPECT_EQ(out[0], "line 1 pw=" + kMark);
  EXPECT_EQ(out[1000], "bad \ufffd byte");
  EXPECT_EQ(out[1001], "no newline at end");
  EXPECT_EQ(seen.of("stderr"), (std::vector<std::string>{"key " + kMark, kMark, kMark, kMark}));
  ASSERT_EQ(r.output_lines.size(), 400u);
  for (const auto& line : r.output_lines) EXPECT_EQ(line.find("hunter2222"), std::string::npos);
  EXPECT_FALSE(cancel_terraform_run("many-lines"));  // finished runs are gone from the table
}

TEST_F(Supervisor, CancelInterruptsThenKillsAfterTheGrace) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::int32_t> exit_code;
    bool killed;
    std::chrono::milliseconds grace;  // waited out only by the script that ignores the interrupt
  };
  const Case cases[] = {
      {"stops at the interrupt", "trap 'echo stopping; exit 1' INT\necho ready\nwhile :; do sleep 0.01; done\n", 1, false,
       std::chrono::seconds(20)},
      {"ignores the interrupt", "trap '' INT\necho ready\nwhile :; do sleep 0.01; done\n", std::nullopt, true,
       std::chrono::milliseconds(100)},
  };
  int n = 0;
  for (const auto& c : cases) {
    seen.lines.clear();
    cancel_answers.clear();
    const std::string id = "cancel-" + std::to_string(n++);
    auto p = process(script(id, c.body));
    p.timers.cancel_grace = c.grace;
    const auto r = run(id, std::move(p), std::string("ready"));
    EXPECT_TRUE(r.cancelled) << c.name;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(cancel_answers, (std::vector<bool>{true, false})) << c.name;
    EXPECT_FALSE(reclaimed_while_running) << c.name;
    EXPECT_EQ(reclaim_refusal, "A run with this ID is already in progress.") << c.name;
    reclaimed_while_running = false;
    reclaim_refusal.clear();
    const auto system = seen.of("system");
    ASSERT_GE(system.size(), 1u) << c.name;
    EXPECT_EQ(system[0], "Cancelling: sent interrupt so Terraform can release its state lock\u2026");
    EXPECT_EQ(system.size(), c.killed ? 2u : 1u) << c.name;
    if (c.killed) {
      EXPECT_EQ(system[1], "Terraform did not stop within 30s; killing it. Check for a stuck state lock.");
    } else {
      EXPECT_TRUE(seen.has("stopping"));
    }
  }
}

TEST_F(Supervisor, OwnGroupOwnEnvironmentNoInheritedDescriptorsNoLingeringChildren) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(leaked, 3);
  const auto program = script("inspect", "pg=$(awk '{print $5}' /proc/$$/stat)\n"
                                         "[ \"$pg\" = \"$$\" ] && echo 'own group'\n"
                                         "env | sort\n"
                                         "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo leaked\n"
                                         "(while :; do sleep 1; done) &\n"
                                         "echo done\n");
  const auto r = run("inspect", process(program));
  ::close(leaked);
  EXPECT_EQ(r.exit_code, 0);
  const auto out = seen.of("stdout");
  EXPECT_TRUE(seen.has("own group"));
  EXPECT_TRUE(seen.has("ONLY_THIS=yes"));
  EXPECT_FALSE(seen.has("leaked"));
  for (const auto& line : out) EXPECT_EQ(line.rfind("HOME=", 0), std::string::npos) << line;
  EXPECT_TRUE(seen.has("done"));
}

TEST_F(Supervisor, RunIdsAreClaimedOnceAndUnknownRunsAreNotCancelled) {
  EXPECT_FALSE(cancel_terraform_run("never-ran"));
  {
    auto claim = claim_run_id("busy");
    try {
      (void)claim_run_id("busy");
      FAIL() << "a second claim of a busy id";
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), "A run with this ID is already in progress.");
    }
    EXPECT_FALSE(cancel_terraform_run("busy"));  // claimed, but no process runs yet
  }
  auto again = claim_run_id("busy");
  EXPECT_EQ(again.id(), "busy");
  EXPECT_THROW(run("start-fails", process("/nonexistent/terraform")), UserError);
}

TEST(TerraformCommandLine, JoinsArgumentsAndNamesTheProfile) {
  EXPECT_EQ(terraform_command_line({"-chdir=/w", "plan", "-var=pw=x"}, "prod"),
            "$ terraform -chdir=/w plan -var=pw=x (AWS_PROFILE=prod)");
  // Backend settings are often credentials: their values are hidden whatever their length.
  EXPECT_EQ(terraform_command_line({"init", "-backend-config=key=k", "-backend-config=f.hcl", "-backend-config=e="}, "p"),
            "$ terraform init -backend-config=key=" + kMark + " -backend-config=f.hcl -backend-config=e= (AWS_PROFILE=p)");
  EXPECT_EQ(backend_config_values({"-backend-config=bucket=state-bucket", "-backend-config=f.hcl", "-upgrade"}),
            std::vector<std::string>{"state-bucket"});
}

}  // namespace
}  // namespace calderix::secrets::deploy
