// The manual page and the shell completions, generated from the command
// line's own definitions (the CLI11 subcommands and options that cli.cc
// declares), so that they can never list a command or an option the tool
// does not have. The build runs `velquin generate-docs FORM` to make them;
// the subcommand is hidden from the help.
#ifndef VELQUIN_TOOL_COMMAND_DOCS_H
#define VELQUIN_TOOL_COMMAND_DOCS_H

#include <string>

namespace CLI {
class App;
}

namespace velquin::tool {

// "man", "bash", "zsh" or "fish"; empty for an unknown form.
std::string generateDocs(CLI::App &app, const std::string &form);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_COMMAND_DOCS_H
