/*
 * Turns a credential_process command line into words and runs them as a program with a time limit.
 * split_command_line does the quoting itself; run_process takes the words, settles the program's
 * path and hands over to run_tool.
 */
#include "aws/credentials/process_runner.hpp"

#include <filesystem>
#include <stdexcept>

#include "core/process/executable_lookup.hpp"
#include "core/process/tool_runner.hpp"

namespace calderix::aws {

// Quoted and bare pieces that touch join into one word: a'b c'd gives "ab cd". in_word is tracked
// apart from the text, so '' still yields an empty argument.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      in_word = true;
      auto close = line.find('\'', i + 1);
      if (close == std::string_view::npos) throw std::runtime_error("unbalanced quote in credential_process");
      word += line.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      in_word = true;
      size_t j = i + 1;
      for (; j < line.size() && line[j] != '"'; ++j) {
        // Within double quotes a backslash escapes only a quote or another backslash; before any
        // other character it is kept.
        if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) ++j;
        word.push_back(line[j]);
      }
      if (j >= line.size()) throw std::runtime_error("unbalanced quote in credential_process");
      i = j;
    } else if (c == '\\' && i + 1 < line.size()) {
      in_word = true;
      word.push_back(line[++i]);
    } else {
      in_word = true;
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

Task<ProcessResult> run_process(std::vector<std::string> argv, std::string path_var, std::chrono::milliseconds timeout) {
  if (argv.empty()) throw ToolError(ToolError::Kind::CouldNotStart, "credential_process");
  std::string program = argv[0];
  // A bare name is looked up in path_var, while a relative path with a slash is resolved against
  // the current directory.
  if (program.find('/') == std::string::npos) {
    auto found = find_on_path(program, path_var);
    if (!found) throw ToolError(ToolError::Kind::CouldNotStart, tool_name(program));
    program = std::move(*found);
  } else if (program.front() != '/') {
    program = std::filesystem::absolute(program).string();
  }
  ToolInvocation invocation;
  invocation.program = std::move(program);
  invocation.arguments.assign(argv.begin() + 1, argv.end());
  invocation.environment = inherited_environment();
  invocation.timeout = timeout;
  invocation.output_cap = 1u << 20;
  ToolOutput output = co_await run_tool(std::move(invocation));
  // An exit code of -1 means that run_tool gave none.
  co_return ProcessResult{std::move(output.out), std::move(output.err), output.exit_code.value_or(-1)};
}

}  // namespace calderix::aws
