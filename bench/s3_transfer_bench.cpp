// S3 download and upload of one large object, side by side with `aws s3 cp` on the same s3rver
// in one run: seconds, MB/s and peak resident memory of each side.
//   ours:    download_file_to_path and upload_paths (streamed from and to disk)
//   aws cli: `aws s3 cp` with the same keys and endpoint, in a child process
// Usage: bench_s3_transfer [megabytes, default 1024]. Needs CALDERIX_S3RVER_URL (tools/services.d)
// and `aws` on the PATH.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peak_memory.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"
#include "bench_row.hpp"

namespace {

using namespace calderix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::peak_mib;
using bench::reset_peak;

struct Run {
  double seconds = 0;
  double peak = 0;
  bool ok = false;
};

// Runs argv with the environment set; wall time and the child's peak memory.
Run run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

template <class F>
Run run_ours(F f) {
  reset_peak();
  const auto start = Clock::now();
  Run run;
  try {
    f();
    run.ok = true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak = peak_mib();
  return run;
}

void report(const char* what, const Run& run, double mb) {
  std::printf("%-28s %8.2f s %9.1f MB/s %9.1f MiB peak%s\n", what, run.seconds, mb / run.seconds, run.peak,
              run.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  const char* url = std::getenv("CALDERIX_S3RVER_URL");
  if (!url || !*url) {
    std::puts("bench_s3_transfer: CALDERIX_S3RVER_URL is not set (start tools/services.d/s3rver.sh); skipped");
    return 0;
  }
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 1024;
  testing::TempHome home;
  fs::create_directories(home.home() / ".aws");
  std::ofstream(home.home() / ".aws/config") << "[profile peer]\nregion = us-east-1\n";
  std::ofstream(home.home() / ".aws/credentials") << "[peer]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n";
  ::setenv("AWS_ENDPOINT_URL_S3", url, 1);
  const std::string bucket = "bench-" + std::to_string(::getpid());

  testing::TempDir dir{"calderix-bench-s3."};
  const fs::path source = dir / "source.bin";
  {
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 % 251);
    for (std::size_t i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const double mb = static_cast<double>(megabytes) * 1.048576;

  // The commands through a real dispatcher on a back end, as the pages call them.
  testing::CommandHarness commands(BackendOptions{.runtime = {2, 4}, .open_activity_log = false,
                                                  .install_panic_hook = false},
                                   std::chrono::minutes(30));
  commands.ok("create_bucket", {{"profile", "peer"}, {"bucket", bucket}});

  std::printf("%zu MiB object on s3rver at %s\n", megabytes, url);
  const Run up = run_ours([&] {
    commands.ok("upload_paths", {{"accountId", ""}, {"provider", "aws"}, {"profile", "peer"}, {"bucket", bucket},
                                 {"prefix", "ours/"}, {"paths", {source.string()}}, {"enableActivityLog", false}});
  });
  report("upload_paths", up, mb);
  const Run down = run_ours([&] {
    commands.ok("download_file_to_path",
                {{"profile", "peer"}, {"bucket", bucket}, {"key", "ours/source.bin"}, {"path", (dir / "ours.bin").string()}});
  });
  report("download_file_to_path", down, mb);

  const std::vector<std::string> env = {"AWS_ACCESS_KEY_ID=S3RVER", "AWS_SECRET_ACCESS_KEY=S3RVER",
                                        "AWS_DEFAULT_REGION=us-east-1", "AWS_CONFIG_FILE=/dev/null"};
  const std::string target = "s3://" + bucket + "/cli/source.bin";
  const Run cli_up = run_child({"aws", "--endpoint-url", url, "s3", "cp", "--quiet", source.string(), target}, env);
  report("aws s3 cp (upload)", cli_up, mb);
  const Run cli_down = run_child({"aws", "--endpoint-url", url, "s3", "cp", "--quiet", target, (dir / "cli.bin").string()}, env);
  report("aws s3 cp (download)", cli_down, mb);
  const auto row = [&](const char* what, const Run& ours, const Run& theirs) {
    if (!ours.ok || !theirs.ok) return;
    calderix::bench::print_row(std::string("S3 ") + what + ", " + std::to_string(megabytes) + " MiB (peer: aws s3 cp)",
                               calderix::bench::value_text(mb / ours.seconds, "MB/s"),
                               calderix::bench::value_text(mb / theirs.seconds, "MB/s"), theirs.seconds / ours.seconds,
                               calderix::bench::mib_text(ours.peak), calderix::bench::mib_text(theirs.peak));
  };
  row("upload", up, cli_up);
  row("download", down, cli_down);
  return 0;
}
