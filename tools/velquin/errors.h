// Exit codes and the one error type of the tool. Errors are thrown inside
// the tool only; nothing crosses into the library.
#ifndef VELQUIN_TOOL_ERRORS_H
#define VELQUIN_TOOL_ERRORS_H

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace velquin::tool {

enum ExitCode : int {
  kExitSuccess = 0,
  kExitPartialFailure = 1,  // some files or the requested item failed
  kExitUsage = 2,           // the command line is wrong
  kExitFramework = 3,       // the framework could not start or failed
  // After SIGINT or SIGTERM: 128 + the signal (130, 143), see interrupt.h.
};

// A failure that ends the command: its message goes to standard error.
class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string &message) : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

template <typename... Args>
[[noreturn]] void fail(int exitCode, fmt::format_string<Args...> format, Args &&...args) {
  throw ToolError(exitCode, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_ERRORS_H
