/*
 * Binds the shared output flags to a command and lets it accept at most one output form.
 */
#include "output_options.h"

#include <CLI/CLI.hpp>

namespace velquin::tool {

void addOutputOptions(CLI::App *command, OutputOptions &options) {
  CLI::Option *json = command->add_flag("--json", options.json, "Print one JSON document");
  CLI::Option *lines = command->add_flag("--jsonl", options.jsonLines, "Print one JSON object per line");
  CLI::Option *csv = command->add_flag("--csv", options.csv, "Print CSV (RFC 4180) with a header line");
  // CLI11 applies an exclusion both ways, so naming each pair once is enough.
  json->excludes(lines)->excludes(csv);
  lines->excludes(csv);
  command->add_flag("--nulls", options.nulls, "Keep fields without a value in JSON, as null");
}

}  // namespace velquin::tool
