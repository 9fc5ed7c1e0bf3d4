// Runs the velquin binary as a user would: its own process, a temporary
// home with XDG directories, standard output and error captured.
#ifndef VELQUIN_TESTS_TOOLS_TOOL_HARNESS_H
#define VELQUIN_TESTS_TOOLS_TOOL_HARNESS_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "test_library.h"

namespace velquin::testing {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  // "imported: 3" -> 3 for "imported"; nullopt when the line is missing.
  std::optional<long> count(const std::string &label) const;
};

std::string toolBinary();

// Runs `command` with `arguments`, in `directory`, with the environment given
// as NAME=VALUE entries added to a minimal one; standard input is empty.
ToolRun runProgram(const std::string &command, const std::vector<std::string> &arguments,
                   const std::vector<std::string> &environment, const std::string &directory);

// A user's home: HOME and the three XDG directories under one temporary
// directory, the working directory too.
class ToolHome {
 public:
  ToolHome();
  const std::string &root() const { return dir_.path(); }
  std::string path(const std::string &name) const { return dir_.file(name); }
  std::vector<std::string> environment() const;
  ToolRun run(const std::vector<std::string> &arguments) const;
  // `show --json PATH`, parsed; fails the test when the output is not JSON.
  nlohmann::ordered_json showJson(const std::string &path) const;

  // A copy of the generated sample library under this home.
  std::string copySampleLibrary() const;

 private:
  TempDir dir_;
};

// The small sample library of scripts/make-sample-library.sh --tiny, made
// once per build and shared read-only; copy it before changing anything.
const std::string &sampleLibrary();

// Its files, relative to the library root.
inline const char *const kSampleTrack1 = "music/Velvet Tide - Harbour Lights/01 Low Water.mp3";
inline const char *const kSampleTrack2 = "music/Velvet Tide - Harbour Lights/02 Lantern.mp3";
inline const char *const kSamplePhoto = "photos/harbour.jpg";
inline const char *const kSampleVideo = "videos/walkthrough.mp4";
inline const char *const kSampleText = "documents/notes.txt";
inline const char *const kSamplePdf = "documents/report.pdf";
inline constexpr long kSampleFiles = 6;

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_TOOLS_TOOL_HARNESS_H
