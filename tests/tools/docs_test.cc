// The manual page and the bash, zsh and fish completions: generated at
// build time from the tool's own command definitions, listing every command
// and option its help lists, valid for their readers, and installed where
// man and the shells look for them.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

// What the help says about one command. The first name is the one used to ask for the command's
// own help and to label failures.
struct HelpCommand {
  std::vector<std::string> names;  // the command and its aliases
  std::vector<std::string> options;  // its long options but --help
};

// The commands and options as `velquin --help` and `velquin CMD --help` list them.
std::vector<HelpCommand> commandsFromHelp() {
  ToolRun help = runProgram(toolBinary(), {"--help"}, {}, "/");
  EXPECT_EQ(help.exitCode, 0);
  std::vector<HelpCommand> commands;
  // Without this heading find() answers npos and substr() throws, which fails the test instead of
  // giving an empty list.
  std::istringstream in(help.out.substr(help.out.find("Subcommands:")));
  std::string line;
  std::getline(in, line);
  // Takes lines indented by exactly two spaces, with names, at least two more spaces, then a
  // description. From "  ls, list   Text" the first group is "ls, list"; more deeply indented
  // continuation lines don't match.
  std::regex entry(R"(^  ([a-z][a-z-]*(, [a-z][a-z-]*)*)  +.*)");
  while (std::getline(in, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, entry)) continue;
    HelpCommand command;
    std::istringstream names(match[1].str());
    // Splitting "ls, list" at the comma gives "ls" and " list", so the leading space is cut off.
    for (std::string name; std::getline(names, name, ',');) command.names.push_back(name.substr(name.find_first_not_of(' ')));
    ToolRun own = runProgram(toolBinary(), {command.names[0], "--help"}, {}, "/");
    std::regex option(R"(--([a-z][a-z-]*))");
    // An option can appear several times in one help text, so repeats are dropped. The iterator
    // refers to own.out and option, which must both outlive the loop.
    for (auto it = std::sregex_iterator(own.out.begin(), own.out.end(), option); it != std::sregex_iterator(); ++it)
      if ((*it)[1] != "help" && std::find(command.options.begin(), command.options.end(), (*it)[1]) == command.options.end())
        command.options.push_back((*it)[1]);
    commands.push_back(std::move(command));
  }
  return commands;
}

// A file that was not generated reads as empty, so the searches in it fail.
std::string generated(const std::string &file) { return readText(std::string(VELQUIN_BINARY_DIR) + "/share/" + file); }

TEST(ToolDocs, TheManualAndEveryCompletionListEveryCommandAndOption) {
  std::vector<HelpCommand> commands = commandsFromHelp();
  // With an empty list the loops below would check nothing and pass.
  ASSERT_GE(commands.size(), 10u);
  std::string man = generated("man/man1/velquin.1"), bash = generated("bash-completion/completions/velquin"),
              zsh = generated("zsh/site-functions/_velquin"), fish = generated("fish/vendor_completions.d/velquin.fish");
  EXPECT_EQ(man, runProgram(toolBinary(), {"generate-docs", "man"}, {}, "/").out) << "the build's copy is current";
  for (const HelpCommand &command : commands) {
    for (const std::string &name : command.names) {
      SCOPED_TRACE(name);
      // Each format is searched for the name with its own markup around it: bold in the manual, a
      // quoted "name:" for zsh, an -a argument for fish. This keeps a mere mention in prose from
      // counting there.
      EXPECT_NE(man.find("\\fB" + name + "\\fR"), std::string::npos);
      EXPECT_NE(bash.find(" " + name), std::string::npos);
      EXPECT_NE(zsh.find("'" + name + ":"), std::string::npos);
      EXPECT_NE(fish.find("-a '" + name + "'"), std::string::npos);
    }
    for (const std::string &option : command.options) {
      SCOPED_TRACE(command.names[0] + " --" + option);
      // The manual escapes every hyphen, so "--json" has to be searched as "\-\-json".
      std::string roff = std::regex_replace("--" + option, std::regex("-"), "\\-");
      EXPECT_NE(man.find(roff), std::string::npos);
      EXPECT_NE(bash.find("--" + option), std::string::npos);
      EXPECT_NE(zsh.find("--" + option), std::string::npos);
      EXPECT_NE(fish.find("-l " + option), std::string::npos);
    }
  }
  EXPECT_EQ(man.find("generate-docs"), std::string::npos) << "the hidden command stays hidden";
  EXPECT_EQ(man.find("command 1"), std::string::npos) << "the manual speaks of what the tool does";
}

// Lets the real readers parse the files. Bash is required, while groff, zsh and fish are skipped
// when they are not installed.
TEST(ToolDocs, ReadersAcceptTheGeneratedFiles) {
  std::string share = std::string(VELQUIN_BINARY_DIR) + "/share/";
  TempDir dir;
  if (pathExists("/usr/bin/groff")) {
    ToolRun roff = runProgram("/usr/bin/groff", {"-man", "-ww", "-z", share + "man/man1/velquin.1"}, {}, dir.path());
    EXPECT_EQ(roff.exitCode, 0);
    // The -ww option turns on all warnings, and a warning alone need not change the exit code, so
    // standard error must be empty too.
    EXPECT_EQ(roff.err, "") << "groff warns";
  }
  // bash: what `velquin l<TAB>` and `velquin --config F ls --js<TAB>` offer.
  ToolRun bash = runProgram("/bin/bash",
                            {"-c", "source '" + share + "bash-completion/completions/velquin'; "
                                   "COMP_WORDS=(velquin l); COMP_CWORD=1; _velquin; echo \"${COMPREPLY[*]}\"; "
                                   "COMP_WORDS=(velquin --config f ls --js); COMP_CWORD=4; _velquin; echo \"${COMPREPLY[*]}\"; "
                                   "COMP_WORDS=(velquin ls yea); COMP_CWORD=2; _velquin; echo \"${COMPREPLY[*]}\""},
                            {}, dir.path());
  EXPECT_EQ(bash.exitCode, 0) << bash.err;
  // One line per simulated request. COMP_CWORD is the index of the word being completed: 1 is "l",
  // 4 is "--js" after the global option and its value, and 2 is "yea", which completes to a search
  // field.
  EXPECT_EQ(bash.out, "ls list\n--json --jsonl\nyear:\n") << bash.err;
  struct Shell {
    const char *binary;
    std::string file;
  };
  for (const Shell &shell : {Shell{"/usr/bin/zsh", share + "zsh/site-functions/_velquin"},
                             Shell{"/usr/bin/fish", share + "fish/vendor_completions.d/velquin.fish"}}) {
    if (!pathExists(shell.binary)) continue;
    SCOPED_TRACE(shell.binary);
    // With -n the shell only checks the syntax and runs nothing.
    ToolRun check = runProgram(shell.binary, {"-n", shell.file}, {}, dir.path());
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.err, "");
  }
  if (pathExists("/usr/bin/fish")) {
    // Asks fish for the candidates of an unfinished command line. The file is sourced by its path,
    // so this works before anything is installed.
    ToolRun offered = runProgram("/usr/bin/fish",
                                 {"-c", "source '" + share + "fish/vendor_completions.d/velquin.fish'; complete -C 'velquin ls --js'"},
                                 {}, dir.path());
    EXPECT_NE(offered.out.find("--jsonl"), std::string::npos) << offered.out << offered.err;
  }
}

TEST(ToolDocs, InstallPutsThemWhereManAndTheShellsLook) {
  TempDir dir;
  // The prefix given here replaces the configured one, so the files land in the temporary
  // directory and the system stays untouched.
  ToolRun install = runProgram("/usr/bin/cmake", {"--install", VELQUIN_BINARY_DIR, "--prefix", dir.file("prefix")}, {},
                               dir.path());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  for (const char *file : {"share/man/man1/velquin.1", "share/bash-completion/completions/velquin",
                           "share/zsh/site-functions/_velquin", "share/fish/vendor_completions.d/velquin.fish"})
    EXPECT_TRUE(pathExists(dir.file("prefix/") + file)) << file;
}

}  // namespace
}  // namespace velquin::testing
