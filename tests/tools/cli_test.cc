// The tool's command line, configuration and output: usage errors, the
// configuration it creates, failures to start, and the progress display.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Runs a table of command lines in one ToolHome and looks for each message as a substring of
// standard error. Malformed requests expect exit code 2, a track absent from the library 1, and
// SQL or configuration trouble 3. The two cases with code 0 are warnings: the command succeeds but
// still has to print its message.
TEST(ToolCli, BadRequestsGetAPlainMessageAndTheirExitCode) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  std::string track = library + "/" + kSampleTrack1;
  writeText(home.path("nothumbs.conf"), "DB_PATH=" + home.path("x.db") + "\n");
  writeText(home.path("deep.conf"),
            "DB_PATH=" + home.path("no/such/dir/lib.db") + "\nTHUMBNAIL_PATH=" + home.root() + "\n");
  // The slash and the 120 letters add 121 bytes to the root path, so the value passes the 127-byte
  // limit once the root has seven characters or more.
  writeText(home.path("longthumbs.conf"),
            "DB_PATH=" + home.path("y.db") + "\nTHUMBNAIL_PATH=" + home.root() + "/" + std::string(120, 't') + "\n");
  // A line meant as a comment is the one the framework reads; a relative
  // path is taken from wherever the tool runs.
  writeText(home.path("hash.conf"),
            "DB_PATH=" + home.path("h.db") + "\n#THUMBNAIL_PATH=/old\nTHUMBNAIL_PATH=" + home.path("thumbs") + "\n");
  writeText(home.path("relative.conf"), "DB_PATH=r.db\nTHUMBNAIL_PATH=" + home.path("thumbs") + "\n");
  // A thumbnail directory that another library's marker names.
  writeText(home.path("other.db"), "");
  // writeText also creates the shared directory. The marker names other.db, which was just
  // created, so the owner it points to exists, while shared.conf asks for z.db.
  writeText(home.path("shared/.velquin-library"), "VELQUIN-LIBRARY 1\n" + home.path("other.db") + "\n");
  writeText(home.path("shared.conf"),
            "DB_PATH=" + home.path("z.db") + "\nTHUMBNAIL_PATH=" + home.path("shared") + "\n");

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "subcommand"},
      {{"import"}, 2, "paths is required"},
      {{"import", "--batch-size", "0", library}, 2, "batch-size"},
      {{"show", home.path("readme.xyz")}, 2, "neither a supported media file nor an album id"},
      {{"update", track, "loudness=3"}, 2, "has no field 'loudness'"},
      {{"update", track, "mood=high"}, 2, "mood needs a mood class from 1 to 5"},
      {{"update", track, "mood=-1"}, 2, "mood needs a mood class from 1 to 5"},
      {{"update", track, "playbackCount=-1"}, 2, "needs a count"},
      {{"update", track, "title"}, 2, "is not FIELD=VALUE"},
      {{"show", track}, 1, "is not in the library"},
      {{"sql", "SELEC 1"}, 3, "syntax error"},
      {{"--config", home.path("missing.conf"), "stats"}, 3, "cannot read the configuration file"},
      {{"--config", home.path("nothumbs.conf"), "stats"}, 3, "has no THUMBNAIL_PATH= line"},
      {{"--config", home.path("deep.conf"), "stats"},
       3,
       "the directory " + home.path("no/such/dir") + " does not exist"},
      {{"--config", home.path("longthumbs.conf"), "stats"}, 3, "longer than 127 bytes"},
      {{"--config", home.path("hash.conf"), "init"},
       0,
       "the THUMBNAIL_PATH= value of " + home.path("hash.conf") + " begins with '#' ('#/old')"},
      {{"--config", home.path("relative.conf"), "init"},
       0,
       "the DB_PATH= value of " + home.path("relative.conf") + " is relative ('r.db')"},
      {{"--config", home.path("shared.conf"), "init"},
       3,
       "the thumbnail directory " + home.path("shared") + " belongs to the library " + home.path("other.db")},
  };
  // The cases share one home and run in table order, so files left by an earlier case are still
  // there for later ones.
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &argument : c.arguments) shown += argument + " ";
    // Adds the command line to any failure below, since the assertions themselves do not say which
    // case ran.
    SCOPED_TRACE(shown);
    ToolRun run = home.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A configuration that cannot be read must not leave a database behind in
  // the working directory, as the framework's fallback would.
  EXPECT_FALSE(pathExists(home.path("mirel.db")));
  // The value read from hash.conf is '#/old', a relative path, so creating it would leave a
  // directory named '#' in the working directory.
  EXPECT_FALSE(pathExists(home.path("#")));  // no directory made for a commented-out value
}

TEST(ToolCli, FirstUseCreatesTheConfigurationUnderXdgDirectories) {
  ToolHome home;
  ToolRun run = home.run({"stats"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The whole file is compared, so an extra line or a different order in the created configuration
  // fails here. No init came before: the stats command alone has to create it.
  EXPECT_EQ(readText(home.path("config/velquin/velquin.conf")),
            "DB_PATH=" + home.path("data/velquin/library.db") + "\nTHUMBNAIL_PATH=" +
                home.path("cache/velquin/thumbnails") + "\n");
  EXPECT_TRUE(fs::is_regular_file(home.path("data/velquin/library.db")));
  EXPECT_TRUE(fs::is_directory(home.path("cache/velquin/thumbnails")));
  // The framework's log stays out of the tool's output.
  EXPECT_EQ(run.out.find("@#"), std::string::npos) << run.out;

  // The user's own edits are kept.
  writeText(home.path("config/velquin/velquin.conf"),
            "DB_PATH=" + home.path("elsewhere.db") + "\nTHUMBNAIL_PATH=" + home.root() + "\n");
  // Running init over an existing configuration must not rewrite it. If it did, the database would
  // be back at the default place and elsewhere.db would not appear.
  ASSERT_EQ(home.run({"init"}).exitCode, 0);
  ASSERT_EQ(home.run({"stats"}).exitCode, 0);
  EXPECT_TRUE(fs::is_regular_file(home.path("elsewhere.db")));
}

// Runs the tool on a pseudo-terminal and answers what it printed there.
std::string runOnTerminal(const ToolHome &home, const std::vector<std::string> &arguments) {
  // forkpty makes the new terminal the child's standard input, output and error, so the returned
  // text holds both output streams mixed in the order written.
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    // The child leaves through _exit on failure, so it never returns into the test runner as a
    // second copy of it.
    if (::chdir(home.root().c_str()) != 0) ::_exit(126);
    // putenv keeps the pointer it is given instead of copying the text, so each entry needs a copy
    // that outlives the loop. Nothing frees them, as execv replaces the whole process image.
    for (const std::string &entry : home.environment()) ::putenv(const_cast<char *>(strdup(entry.c_str())));
    std::string binary = toolBinary();
    std::vector<char *> argv{binary.data()};
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  std::string text;
  char buffer[4096];
  // Reading ends on zero or on an error; Linux reports an error, not end of file, once the child's
  // side of the terminal is closed. The loop has to come before waitpid, because a child with more
  // output than the terminal buffers would block on writing and never exit.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

// Imports the same library twice, first through a pipe and then on a terminal. The order matters:
// the first run has to report the tracks as imported, and the second finds them already there,
// which is why the last check looks for "unchanged" lines.
TEST(ToolCli, ProgressBarOnlyOnATerminal) {
  ToolHome home;
  std::string library = home.copySampleLibrary();

  ToolRun piped = home.run({"import", library});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // Piped output must hold neither a carriage return nor an escape sequence, so that it stays
  // plain lines.
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("\x1b["), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find("imported    " + library + "/" + kSampleTrack1 + "\n"), std::string::npos) << piped.out;

  std::string terminal = runOnTerminal(home, {"import", library});
  // A redraw of the bar is a carriage return, the sequence that clears to the end of the line, and
  // the opening bracket of the bar.
  EXPECT_NE(terminal.find("\r\x1b[K["), std::string::npos) << terminal;
  // Only the full count is looked for, such as 5/5 if there were five sample files, so the bar has
  // to reach its end.
  EXPECT_NE(terminal.find(std::to_string(kSampleFiles) + "/" + std::to_string(kSampleFiles) + " files"),
            std::string::npos)
      << terminal;
  EXPECT_EQ(terminal.find("unchanged   " + library), std::string::npos) << "no per-file lines under the bar";
}

}  // namespace
}  // namespace velquin::testing
