/*
 * Turns the CLI11 definitions of the tool into a roff manual page or a completion script for bash,
 * zsh or fish. optionsOf and commandsOf first copy the definitions into plain records, leaving out
 * hidden entries, and each generator builds its text from those records. The query fields and the
 * coded values come from their own tables. Quoting differs between the output forms, so a text has
 * to pass through the helper of its form before it is placed in the output.
 */
#include "command_docs.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>

#include "coded_values.h"
#include "query_fields.h"

namespace velquin::tool {

namespace {

// What the definitions hold, in the order they were declared.
struct OptionDoc {
  std::vector<std::string> names;  // "-s", "--sort"; empty for a positional
  std::string positional;          // its name
  std::string value;               // the value's name; empty for a flag
  std::string description;
  bool many = false;
  bool required = false;
};

// One visible subcommand. Its aliases share the description and the options, so the generators
// either repeat the entry for each alias or join the names into one pattern.
struct CommandDoc {
  std::string name;
  std::vector<std::string> aliases;
  std::string description;
  std::vector<OptionDoc> options;
};

// The name of an option's value in the manual: what it is, not its C++ type.
std::string valueName(const CLI::Option &option, const std::vector<std::string> &names) {
  // These names win over the type name. FILE matters beyond the manual: the zsh and fish
  // generators compare the value's name with it to decide whether to offer files.
  static constexpr std::pair<const char *, const char *> kNamed[] = {
      {"--config", "FILE"}, {"--log", "FILE"}, {"--format", "FORMAT"}, {"--sort", "FIELD"}};
  for (const auto &[name, value] : kNamed)
    if (std::find(names.begin(), names.end(), name) != names.end()) return value;
  std::string type = option.get_type_name();
  // Only the part before a colon counts, so TEXT:something becomes TEXT and then VALUE. Without a
  // colon, find gives npos and substr keeps the whole name.
  type = type.substr(0, type.find(':'));
  return type == "INT" || type == "UINT" ? "N" : type.empty() || type == "TEXT" ? "VALUE" : type;
}

std::vector<OptionDoc> optionsOf(const CLI::App &app) {
  std::vector<OptionDoc> docs;
  for (const CLI::Option *option : app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    const auto &longNames = option->get_lnames();
    // CLI11 gives subcommands a help option of their own, which would otherwise be repeated under
    // each command.
    if (std::find(longNames.begin(), longNames.end(), "help") != longNames.end()) continue;
    OptionDoc doc;
    for (const std::string &name : option->get_snames()) doc.names.push_back("-" + name);
    for (const std::string &name : option->get_lnames()) doc.names.push_back("--" + name);
    // An option that has both flags and a positional form is documented by its flags. The
    // generators tell the two kinds apart by whether positional is empty, so it must stay empty
    // here for anything that has names.
    if (option->get_positional() && doc.names.empty()) doc.positional = option->get_name();
    // A flag expects no items, so its maximum is 0 and value stays empty, which the generators
    // read as "no argument follows". A maximum of 1 gives a value, and a higher one also sets
    // many.
    if (option->get_items_expected_max() > 0) doc.value = valueName(*option, doc.names);
    doc.description = option->get_description();
    doc.many = option->get_items_expected_max() > 1;
    doc.required = option->get_required();
    docs.push_back(std::move(doc));
  }
  return docs;
}

std::vector<CommandDoc> commandsOf(CLI::App &app) {
  std::vector<CommandDoc> docs;
  // The filter that accepts everything is needed: without a filter, CLI11 returns the subcommands
  // found on the parsed command line, not the declared ones.
  for (CLI::App *command : app.get_subcommands([](CLI::App *) { return true; })) {
    // An empty group is how CLI11 hides a subcommand from the help, and it keeps it out of the
    // manual and the completions too.
    if (command->get_group().empty()) continue;
    docs.push_back({command->get_name(), command->get_aliases(), command->get_description(), optionsOf(*command)});
  }
  return docs;
}

// ---- roff ------------------------------------------------------------------

std::string roff(const std::string &text) {
  // A backslash would start a roff escape, and a plain hyphen may be set as a typographic one,
  // which spoils option names copied from the page. So -s becomes \-s.
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // roff takes a line starting with a dot or an apostrophe as a request and would not print it;
  // the zero-width \& in front makes it ordinary text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// The names -s and --sort with the value FIELD give \fB\-s\fR, \fB\-\-sort\fR \fIFIELD\fR. A
// positional is set in italics, with an ellipsis when it takes many values.
std::string usageOf(const OptionDoc &option) {
  if (!option.positional.empty()) return fmt::format("\\fI{}\\fR{}", roff(option.positional), option.many ? "..." : "");
  std::string names;
  for (const std::string &name : option.names)
    names += (names.empty() ? "" : ", ") + fmt::format("\\fB{}\\fR", roff(name));
  if (!option.value.empty()) names += fmt::format(" \\fI{}\\fR", roff(option.value));
  return names;
}

void manOptions(std::string &out, const std::vector<OptionDoc> &options) {
  for (const OptionDoc &option : options) {
    // .TP takes the next line as the tag and what follows as the indented text, so the usage and
    // the description need a line each.
    out += ".TP\n" + usageOf(option) + "\n" + roff(option.description) + "\n";
  }
}

// These paragraphs are roff already and are written out as they stand; roff() would turn their
// font escapes into visible text.
constexpr const char *kQueryText[] = {
    "A query is a list of terms that all must match (AND); a lone \\fB,\\fR between terms separates alternatives "
    "(OR).",
    "\\fIword\\fR: the text occurs in the title, artist, album or file name, without regard to letter case.",
    "\\fIfield\\fB:\\fIvalue\\fR: the field contains the text; \\fIfield\\fB:=\\fIvalue\\fR: it is exactly the text; "
    "\\fIfield\\fB:\\fR: it is empty.",
    "\\fIfield\\fB:\\fIlow\\fB..\\fIhigh\\fR: a number, a duration (seconds or m:ss) or a date (2023, 2023-05, "
    "2023-05-01) in a range, both ends included; either end may be left out.",
    "\\fB^\\fIterm\\fR: the term must not match.",
    "\\fB-s\\fR \\fIfield\\fR sorts ascending, \\fB-s\\fR \\fIfield\\fB-\\fR descending: numbers as numbers, dates "
    "as dates; items without the field come last.",
    "\\fB-f\\fR formats each line: \\fB$field\\fR or \\fB${field}\\fR is the value, \\fB${field:-text}\\fR gives a "
    "default for a missing value, \\fB$$\\fR is a dollar sign.",
};

std::string manPage(CLI::App &app) {
  std::string out = ".TH VELQUIN 1 \"\" \"velquin\" \"User Commands\"\n.SH NAME\nvelquin \\- " +
                    roff(app.get_description()) +
                    "\n.SH SYNOPSIS\n.B velquin\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR "
                    "[\\fIARGUMENTS\\fR]\n.SH DESCRIPTION\n"
                    "velquin imports media files (audio tracks, videos, images and text documents) into a metadata "
                    "library, analyses them in the background (mood of tracks, colour and composition of images, "
                    "chapters of videos) and answers queries about what the library holds.\n"
                    ".SH OPTIONS\n";
  manOptions(out, optionsOf(app));
  out += ".SH COMMANDS\n";
  for (const CommandDoc &command : commandsOf(app)) {
    std::string usage = "\\fB" + roff(command.name) + "\\fR";
    // Positionals go into the heading, the optional ones in brackets; the options with names
    // follow below as a list.
    for (const OptionDoc &option : command.options)
      if (!option.positional.empty()) usage += " " + (option.required ? usageOf(option) : "[" + usageOf(option) + "]");
    // The heading is quoted so that its spaces do not split it into several arguments. The full
    // stop is added here, so a description that ended in one would show two.
    out += ".SS \"" + usage + "\"\n" + roff(command.description) + ".\n";
    if (!command.aliases.empty()) {
      std::string aliases;
      for (const std::string &alias : command.aliases)
        aliases += (aliases.empty() ? "" : ", ") + ("\\fB" + roff(alias) + "\\fR");
      out += "Also: " + aliases + ".\n";
    }
    std::vector<OptionDoc> named;
    for (const OptionDoc &option : command.options)
      if (option.positional.empty()) named.push_back(option);
    manOptions(out, named);
  }
  out += ".SH QUERIES\n";
  for (const char *paragraph : kQueryText) out += std::string(paragraph) + "\n.PP\n";
  out += "Fields of items:\n";
  for (const QueryField &field : fieldsOf(Scope::Items))
    out += ".TP\n\\fB" + roff(field.name) + "\\fR\n" + roff(field.meaning) + "\n";
  out += ".PP\nFields of albums (\\fBls \\-a\\fR, \\fBalbums\\fR):\n";
  for (const QueryField &field : fieldsOf(Scope::Albums))
    out += ".TP\n\\fB" + roff(field.name) + "\\fR\n" + roff(field.meaning) + "\n";
  out += ".SH CODED VALUES\n.TP\n\\fBmood\\fR\n" + roff(codeList("mood")) + "\n.TP\n\\fBcolor\\fR\n" +
         roff(codeList("color")) + "\n.TP\n\\fBcomposition\\fR\n" + roff(codeList("composition")) + "\n";
  out +=
      ".SH EXIT STATUS\n.TP\n0\nsuccess\n.TP\n1\npartial failure: some files failed, a path was missing, or the "
      "item asked for is not in the library\n.TP\n2\nusage error\n.TP\n3\nthe library could not be opened or a "
      "database operation failed\n";
  out +=
      ".SH FILES\n.TP\n\\fI$XDG_CONFIG_HOME/velquin/velquin.conf\\fR\nthe configuration (DB_PATH=, "
      "THUMBNAIL_PATH=), created on first use\n.TP\n\\fI$XDG_DATA_HOME/velquin/library.db\\fR\nthe library's "
      "database\n.TP\n\\fI$XDG_CACHE_HOME/velquin/thumbnails\\fR\nthumbnails and album artwork\n";
  // .nf and .fi turn line filling off and on again, so that each example command keeps its own
  // line. The hyphens of options are escaped by hand, as this text does not pass through roff().
  out +=
      ".SH EXAMPLES\n.nf\nvelquin import ~/Music\nvelquin ls artist:tide year:2010..2019 \\-s year\n"
      "velquin ls \\-f '$artist \\- $title (${year:\\-?})' mood:5\nvelquin ls \\-a \\-\\-json\n"
      "velquin update \\-\\-write song.mp3 title='New title'\n.fi\n";
  return out;
}

// ---- shells ----------------------------------------------------------------

std::string singleQuoted(const std::string &text) {
  // A bare apostrophe would end the quoted string, so it is written as a closing quote, an escaped
  // apostrophe and a new opening quote, which zsh and fish both accept: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// With withValueOnly set, flags are left out, and what remains are the names after which the next
// word is an argument. Positionals add nothing, as they have no names.
std::string joinNames(const std::vector<OptionDoc> &options, bool withValueOnly) {
  std::string names;
  for (const OptionDoc &option : options)
    for (const std::string &name : option.names)
      if (!withValueOnly || !option.value.empty()) names += (names.empty() ? "" : " ") + name;
  return names;
}

// The positional's name, query, is what switches completion from files to query fields; renaming
// it in the command definitions would lose that.
bool takesQuery(const CommandDoc &command) {
  for (const OptionDoc &option : command.options)
    if (option.positional == "query") return true;
  return false;
}

// The colon makes each completed word the start of a query term, as in artist: or year:. The item
// fields are used for every command that takes a query.
std::string fieldWords() {
  std::string words;
  for (const QueryField &field : fieldsOf(Scope::Items))
    words += (words.empty() ? "" : " ") + std::string(field.name) + ":";
  return words;
}

std::string joined(const std::vector<std::string> &words, const std::string &separator) {
  std::string out;
  for (const std::string &word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

std::string bash(CLI::App &app) {
  std::vector<CommandDoc> commands = commandsOf(app);
  std::vector<OptionDoc> global = optionsOf(app);
  std::string names;
  // The global options that take a value: their value is no command.
  std::vector<std::string> valued;
  for (const OptionDoc &option : global)
    if (!option.value.empty()) valued.insert(valued.end(), option.names.begin(), option.names.end());
  for (const CommandDoc &command : commands) {
    names += (names.empty() ? "" : " ") + command.name;
    for (const std::string &alias : command.aliases) names += " " + alias;
  }
  // The script first looks for the command: it walks the words before the cursor, skips options,
  // skips one word more after a global option that takes a value, and stops at the first word
  // left. If --log is such an option, "velquin --log x.txt ls" settles on ls and not on x.txt.
  // Without any such option the pattern falls back to --, because an empty pattern would be a
  // syntax error.
  std::string out =
      "# bash completion for velquin, generated from its command definitions\n"
      "_velquin() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " +
      (valued.empty() ? std::string("--") : joined(valued, "|")) +
      ") ((i++)) ;;\n"
      "      -*) ;;\n"
      "      *) command=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  local options= values= query=\n"
      "  case $command in\n"
      "    '') COMPREPLY=($(compgen -W \"" +
      names + " " + joinNames(global, false) + "\" -- \"$cur\")); return ;;\n";
  for (const CommandDoc &command : commands) {
    std::string patterns = command.name;
    for (const std::string &alias : command.aliases) patterns += "|" + alias;
    // One case branch for each command, with its aliases as alternatives. It sets the variables
    // that the tests at the end of the script use; values is the part of options that expects an
    // argument.
    out += "    " + patterns + ") options=\"" + joinNames(command.options, false) + "\" values=\"" +
           joinNames(command.options, true) + "\"" + (takesQuery(command) ? " query=1" : "") + " ;;\n";
  }
  // The order of the tests matters: an argument of the previous option comes first, then option
  // names, then query fields, and files last. A word with a slash goes to file completion even in
  // a query. nospace keeps the cursor right behind the colon, so that the value can follow.
  out +=
      "  esac\n"
      "  case \" $values \" in *\" $prev \"*) [ -n \"$prev\" ] && { COMPREPLY=(); compopt -o default 2>/dev/null; "
      "return; } ;; esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  elif [ -n \"$query\" ] && [[ $cur != */* ]]; then\n"
      "    compopt -o nospace 2>/dev/null\n"
      "    COMPREPLY=($(compgen -W \"" +
      fieldWords() +
      "\" -- \"$cur\"))\n"
      "  else\n"
      "    compopt -o default 2>/dev/null\n"
      "    COMPREPLY=()\n"
      "  fi\n"
      "}\n"
      "complete -F _velquin velquin\n";
  return out;
}

// In a zsh option spec, brackets enclose the description and colons separate the parts, so
// brackets become parentheses and colons are escaped.
std::string zshDescription(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '[')
      out += '(';
    else if (c == ']')
      out += ')';
    else if (c == ':')
      out += "\\:";
    else
      out += c;
  }
  return out;
}

std::string zshSpecs(const std::vector<OptionDoc> &options) {
  std::string out;
  for (const OptionDoc &option : options) {
    if (!option.positional.empty()) {
      // The parts are position, message and action. A query that takes many words gives *:query:
      // with an empty action, while other positionals offer files.
      out += " \\\n    " + singleQuoted(std::string(option.many ? "*" : "1") + ":" + option.positional + ":" +
                                        (option.positional == "query" ? "" : "_files"));
      continue;
    }
    std::string names = option.names.size() == 1 ? option.names[0] : "{" + joined(option.names, ",") + "}";
    // Two names of one option exclude each other.
    std::string exclusive = option.names.size() > 1 ? "(" + joined(option.names, " ") + ")" : "";
    std::string argument = exclusive + names + "[" + zshDescription(option.description) + "]";
    if (!option.value.empty()) argument += ":" + option.value + ":" + (option.value == "FILE" ? "_files" : "");
    out += " \\\n    " + singleQuoted(argument);
  }
  return out;
}

std::string zsh(CLI::App &app) {
  std::string out =
      "#compdef velquin\n# zsh completion for velquin, generated from its command definitions\n"
      "_velquin() {\n  local curcontext=$curcontext state line\n  local -a commands\n  commands=(\n";
  std::vector<CommandDoc> commands = commandsOf(app);
  for (const CommandDoc &command : commands) {
    // _describe reads entries of the form name:description, so an alias is listed as a command of
    // its own with the same description.
    out += "    " + singleQuoted(command.name + ":" + command.description) + "\n";
    for (const std::string &alias : command.aliases)
      out += "    " + singleQuoted(alias + ":" + command.description) + "\n";
  }
  // The double colon in *:: makes zsh reduce words to the normal arguments, so $words[1] in the
  // case below is the command and not velquin itself.
  out += "  )\n  _arguments -C" + zshSpecs(optionsOf(app)) +
         " \\\n    '1:command:->command' \\\n    '*::argument:->argument'\n"
         "  case $state in\n    command) _describe -t commands 'velquin command' commands ;;\n"
         "    argument)\n      case $words[1] in\n";
  for (const CommandDoc &command : commands) {
    std::string patterns = command.name;
    for (const std::string &alias : command.aliases) patterns += "|" + alias;
    out += "        " + patterns + ") _arguments" + zshSpecs(command.options) + " ;;\n";
  }
  // zsh autoloads the file as the body of _velquin: the first run only defines the inner function,
  // so the closing call is needed to complete anything that time.
  out += "      esac ;;\n  esac\n}\n_velquin \"$@\"\n";
  return out;
}

std::string fish(CLI::App &app) {
  // The -f line turns file completion off for the whole tool; -F turns it on again below where a
  // file fits.
  std::string out =
      "# fish completion for velquin, generated from its command definitions\n"
      "complete -c velquin -f\n";
  // fish wants names without dashes, so --sort becomes -l sort and -f becomes -s f. An empty
  // condition leaves the option valid everywhere, and -r tells that an argument must follow.
  auto optionLine = [](const std::string &condition, const OptionDoc &option) {
    std::string line = "complete -c velquin" + (condition.empty() ? "" : " -n " + singleQuoted(condition));
    for (const std::string &name : option.names)
      line += name.rfind("--", 0) == 0 ? " -l " + name.substr(2) : " -s " + name.substr(1);
    if (!option.value.empty()) line += option.value == "FILE" ? " -r -F" : " -r";
    return line + " -d " + singleQuoted(option.description) + "\n";
  };
  for (const OptionDoc &option : optionsOf(app))
    if (!option.names.empty()) out += optionLine("", option);
  std::vector<CommandDoc> commands = commandsOf(app);
  for (const CommandDoc &command : commands) {
    // The condition offers command names only until a subcommand has been typed.
    out += "complete -c velquin -n __fish_use_subcommand -a " + singleQuoted(command.name) + " -d " +
           singleQuoted(command.description) + "\n";
    for (const std::string &alias : command.aliases)
      out += "complete -c velquin -n __fish_use_subcommand -a " + singleQuoted(alias) + " -d " +
             singleQuoted(command.description) + "\n";
  }
  for (const CommandDoc &command : commands) {
    // Aliases belong in the condition because fish compares the words as typed; without them the
    // options would be missing after an alias.
    std::string condition = "__fish_seen_subcommand_from " + command.name;
    for (const std::string &alias : command.aliases) condition += " " + alias;
    for (const OptionDoc &option : command.options) {
      if (!option.positional.empty()) {
        out += "complete -c velquin -n " + singleQuoted(condition) +
               (option.positional == "query" ? " -a " + singleQuoted(fieldWords()) : std::string(" -F")) + "\n";
        continue;
      }
      out += optionLine(condition, option);
    }
  }
  return out;
}

}  // namespace

std::string generateDocs(CLI::App &app, const std::string &form) {
  if (form == "man") return manPage(app);
  if (form == "bash") return bash(app);
  if (form == "zsh") return zsh(app);
  if (form == "fish") return fish(app);
  return {};
}

}  // namespace velquin::tool
