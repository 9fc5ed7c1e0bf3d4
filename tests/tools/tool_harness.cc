/*
 * Runs programs in a closed-off environment, collects their exit code and output, and supplies the
 * sample files to run them on. ToolHome::run() puts the velquin binary through runProgram() with
 * one home's directories, and showJson() builds on that. sampleLibrary() generates a shared
 * library if there is none yet, and copySampleLibrary() gives a home its own copy, so a test can
 * change files without touching the shared ones.
 */
#include "tool_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace velquin::testing {

namespace fs = std::filesystem;

// Finds a line that starts with the label and a number: for "imported", the line "imported: 12"
// gives 12 while "not imported: 12" gives nullopt. The label goes into the pattern as regex text,
// and a capture group in it would shift the number away from match[2].
std::optional<long> ToolRun::count(const std::string &label) const {
  std::regex line("(^|\\n)" + label + ": (\\d+)");
  std::smatch match;
  if (!std::regex_search(out, match, line)) return std::nullopt;
  return std::stol(match[2]);
}

std::string toolBinary() { return std::string(VELQUIN_BINARY_DIR) + "/bin/velquin"; }

ToolRun runProgram(const std::string &command, const std::vector<std::string> &arguments,
                   const std::vector<std::string> &environment, const std::string &directory) {
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  // execve() below hands over this list alone, so no variable of the test's own environment
  // reaches the program unless the caller passes it.
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  env.insert(env.end(), environment.begin(), environment.end());
  pid_t child = ::fork();
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 means the child could not be set up, and 127 below that execve() failed. _exit() leaves
    // without running the exit handlers or flushing the stdio buffers inherited from the test
    // process.
    if (in < 0 || out < 0 || err < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char *> argv{const_cast<char *>(command.c_str())};
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &entry : env) envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    ::execve(command.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ToolRun run;
  int status = 0;
  // A death by signal is reported the way a shell does it, so SIGTERM (15) gives 143.
  if (child > 0 && ::waitpid(child, &status, 0) == child)
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readText(outPath);
  run.err = readText(errPath);
  return run;
}

ToolHome::ToolHome() {
  for (const char *name : {"config", "data", "cache"}) fs::create_directories(path(name));
}

std::vector<std::string> ToolHome::environment() const {
  return {"HOME=" + root(), "XDG_CONFIG_HOME=" + path("config"), "XDG_DATA_HOME=" + path("data"),
          "XDG_CACHE_HOME=" + path("cache")};
}

ToolRun ToolHome::run(const std::vector<std::string> &arguments) const {
  return runProgram(toolBinary(), arguments, environment(), root());
}

nlohmann::ordered_json ToolHome::showJson(const std::string &path) const {
  ToolRun shown = run({"show", "--json", path});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(shown.out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << shown.out;
  return parsed;
}

std::string ToolHome::copySampleLibrary() const {
  std::string target = path("library");
  // Copies keep their modification times, so the freshness check sees them unchanged.
  fs::copy(sampleLibrary(), target, fs::copy_options::recursive);
  // Runs after the whole copy, since adding entries to a directory would change its time again.
  for (const auto &entry : fs::recursive_directory_iterator(sampleLibrary())) {
    fs::path copy = fs::path(target) / fs::relative(entry.path(), sampleLibrary());
    fs::last_write_time(copy, fs::last_write_time(entry.path()));
  }
  return target;
}

const std::string &sampleLibrary() {
  static const std::string library = [] {
    std::string script = std::string(VELQUIN_SOURCE_DIR) + "/scripts/make-sample-library.sh";
    // One library per version of the script, made once and shared by every
    // test process of the build; made aside and renamed into place, so that
    // parallel tests never see half a library.
    std::size_t version = std::hash<std::string>{}(readText(script));
    fs::path shared = fs::path(VELQUIN_BINARY_DIR) / "tests" / ("sample-library-" + std::to_string(version));
    if (!fs::exists(shared)) {
      fs::create_directories(shared.parent_path());
      // Beside the final directory, so the rename stays within one file system; the process id
      // keeps parallel generators apart.
      std::string staging = shared.string() + ".tmp" + std::to_string(::getpid());
      std::string command = "'" + script + "' --tiny '" + staging + "' >/dev/null";
      if (std::system(command.c_str()) != 0) ADD_FAILURE() << "generating the sample library failed";
      std::error_code error;
      fs::rename(staging, shared, error);
      if (error) fs::remove_all(staging, error);  // another process was first
    }
    return shared.string();
  }();
  return library;
}

}  // namespace velquin::testing
