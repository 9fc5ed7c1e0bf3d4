// The output form every listing shares: a table for a person, or JSON, one
// JSON object per line, or CSV for a program.
#ifndef VELQUIN_TOOL_OUTPUT_OPTIONS_H
#define VELQUIN_TOOL_OUTPUT_OPTIONS_H

namespace CLI {
class App;
}

namespace velquin::tool {

enum class OutputFormat { Human, Json, JsonLines, Csv };

struct OutputOptions {
  bool json = false;
  bool jsonLines = false;
  bool csv = false;
  bool nulls = false;  // keep NULLs in JSON as null instead of leaving the key out

  OutputFormat format() const {
    return json        ? OutputFormat::Json
           : jsonLines ? OutputFormat::JsonLines
           : csv       ? OutputFormat::Csv
                       : OutputFormat::Human;
  }
};

// --json, --jsonl, --csv (one of them) and --nulls on `command`.
void addOutputOptions(CLI::App *command, OutputOptions &options);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_OUTPUT_OPTIONS_H
