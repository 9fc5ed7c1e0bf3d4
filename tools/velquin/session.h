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
  bool verbose = false;    // -v
  bool quiet = false;      // -q
  // `velquin init`: the one command (besides the first run with the
  // default configuration) that may make a new database.
  bool createLibrary = false;
};

// The framework's command that answers SQLite's code for its last failure;
// built beside this tool, so the number is given here until the header has it.
#ifndef VELQUIN_CMD_LAST_SQLITE_ERROR
#define VELQUIN_CMD_LAST_SQLITE_ERROR 18
#endif

// A failed answer in words; for 15 with SQLite's reason when the framework
// can tell it ("the database failed: the disk is full"). `import` words an
// unknown value as the extractor's own failure.
std::string failureWords(ResultCode result, bool import = false);

class Session {
 public:
  // Throws ToolError (exit 3) when the framework does not start. The
  // framework's events go to the EventInbox.
  explicit Session(const GlobalOptions &options);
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
