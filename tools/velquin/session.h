// One run of the framework: VelquinInit on construction, VelquinTerminate on
// destruction, with the configuration checked first and a failure to start
// explained in plain words.
#ifndef VELQUIN_TOOL_SESSION_H
#define VELQUIN_TOOL_SESSION_H

#include <string>
#include <vector>

#include "classify.h"
#include "velquin.h"

namespace velquin::tool {

// Options every subcommand shares.
struct GlobalOptions {
  std::string configPath;  // --config; empty for the XDG default
  std::string logPath;     // --log; empty for a discarded log
};

class Session {
 public:
  // Throws ToolError (exit 3) when the framework does not start.
  explicit Session(const GlobalOptions &options, NotifyCallback callback = nullptr);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  const std::string &configPath() const { return configPath_; }
  const MediaTypes &mediaTypes() const { return mediaTypes_; }

 private:
  std::string configPath_;
  MediaTypes mediaTypes_;
};

// An argument vector for VelquinAPI: slot 0 the count, then the paths.
class ArgumentVector {
 public:
  explicit ArgumentVector(std::vector<std::string> paths);
  CommandArguments *get() { return slots_.data(); }

 private:
  std::vector<std::string> paths_;
  std::vector<CommandArguments> slots_;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SESSION_H
