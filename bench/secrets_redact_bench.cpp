// Masking Terraform output: 200,000 lines against 300 sensitive values, line by line as a run
// streams them, beside `grep -F -f` (finding the same values in the same file, no rewriting)
// and `cat` (only reading the file) in one run. The two contenders alternate for five turns and
// each gives its median: one turn is some 15 ms, which a busy machine moves by half.
// Usage: bench_secrets_redact [lines] [values]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "secrets/deploy/redaction.hpp"
#include "bench_row.hpp"

using namespace calderix::secrets::deploy;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double time_command(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) == -1) return -1;
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t line_count = argc > 1 ? std::stoul(argv[1]) : 200000;
  const std::size_t value_count = argc > 2 ? std::stoul(argv[2]) : 300;
  std::mt19937 rng(42);
  const auto token = [&](std::size_t n) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += kChars[rng() % (sizeof(kChars) - 1)];
    return s;
  };
  std::vector<std::string> values;
  for (std::size_t i = 0; i < value_count; ++i) values.push_back("v" + token(8 + rng() % 24));

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("calderix-redact-bench-" + token(6));
  std::filesystem::create_directories(dir);
  std::vector<std::string> lines;
  lines.reserve(line_count);
  {
    std::ofstream out(dir / "lines.txt");
    for (std::size_t i = 0; i < line_count; ++i) {
      std::string line = "  # aws_secretsmanager_secret_version.s" + std::to_string(i % 997) + " will be updated in-place ";
      if (i % 10 == 0) line += "secret_string = \"" + values[rng() % values.size()] + "\" ";
      line += token(20);
      out << line << '\n';
      lines.push_back(std::move(line));
    }
    std::ofstream v(dir / "values.txt");
    for (const auto& value : values) v << value << '\n';
  }

  const std::string files = " '" + (dir / "values.txt").string() + "' '" + (dir / "lines.txt").string() + "'";
  constexpr int kTurns = 5;
  std::vector<double> ours_turns, grep_turns;
  std::size_t masked = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    // Each line is handed over as a run's reader hands it over: a string of its own, moved in.
    std::vector<std::string> input = lines;
    masked = 0;
    const auto start = std::chrono::steady_clock::now();
    auto set = std::make_shared<const SensitiveValues>(values);
    StreamRedactor redactor(set);
    for (auto& line : input) {
      const std::size_t size = line.size();
      masked += redactor.line(std::move(line)).size() != size;
    }
    ours_turns.push_back(seconds_since(start));
    grep_turns.push_back(time_command("grep -F -c -f" + files + " > /dev/null"));
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ours = median(ours_turns);
  const double grep = median(grep_turns);
  const double cat = time_command("cat '" + (dir / "lines.txt").string() + "' > /dev/null");
  std::filesystem::remove_all(dir);

  std::printf("%zu lines, %zu values, %zu lines masked\n", line_count, value_count, masked);
  for (int turn = 0; turn < kTurns; ++turn)
    std::printf("turn %d: ours %.3f s, grep %.3f s\n", turn + 1, ours_turns[turn], grep_turns[turn]);
  std::printf("%-28s %8.3f s (median)\n", "StreamRedactor (masking)", ours);
  std::printf("%-28s %8.3f s (median)\n", "grep -F -f (finding only)", grep);
  std::printf("%-28s %8.3f s\n", "cat (reading only)", cat);
  std::printf("ours / grep: %.2f\n", grep > 0 ? ours / grep : 0.0);
  if (ours > 0)
    calderix::bench::print_row("Terraform output masking, " + std::to_string(line_count) + " lines (peer: grep -F -f)",
                 calderix::bench::value_text(ours, "s", 3), calderix::bench::value_text(grep, "s", 3), grep / ours);
  return 0;
}
