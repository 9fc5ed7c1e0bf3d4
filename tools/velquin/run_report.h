// The typed output of `import`, `analyse` and `sweep` for scripts: one record
// per file and a summary, as one JSON document (--json), one JSON object a
// line (--jsonl) or CSV (--csv, RFC 4180 with a header line). Numbers are
// JSON numbers and keys are identifiers.
//
//   --json   {"files": [RECORD...], "analysis": [...], "summary": {...}} for an
//            import (a sweep: "removed" and "offline"), the records grouped
//            by type, every group present even when empty
//   --jsonl  RECORD lines as they are settled, then {"type": "summary", ...}
//   --csv    type,path,kind,outcome,result,reason; then one "summary" row per
//            summary field, with the field's name as outcome and its value
//            as result
//
// A RECORD is {"type": T, "path": ..., "kind": ..., "outcome": ...,
// "result": N, "reason": ...}, with kind, result and reason left out when
// they do not apply. T is "file" for an import's file, "analysis" for an
// analysis outcome, "removed" or "offline" for a sweep's entry.
#ifndef VELQUIN_TOOL_RUN_REPORT_H
#define VELQUIN_TOOL_RUN_REPORT_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "output_options.h"

namespace velquin::tool {


// From the three flags; more than one is a usage error (thrown).
OutputFormat outputFormatOf(bool json, bool jsonl, bool csv);

struct ReportRecord {
  std::string type;
  std::string path;
  std::string kind;     // empty: left out
  std::string outcome;
  std::optional<long long> result;
  std::string reason;   // empty: left out
};

class RunReport {
 public:
  // `groups`: the record types of the command, in document order.
  RunReport(OutputFormat format, std::vector<std::string> groups);
  OutputFormat format() const { return format_; }
  bool typed() const { return format_ != OutputFormat::Human; }

  // Printed at once for --jsonl and --csv, kept for --json; nothing for the
  // human form, which has its own lines.
  void record(const ReportRecord &record);
  // Ends the output: the --json document, the summary line or rows.
  void summary(const nlohmann::ordered_json &summary);

  static nlohmann::ordered_json toJson(const ReportRecord &record);

 private:
  OutputFormat format_;
  bool headerWritten_ = false;
  std::vector<std::string> groups_;
  nlohmann::ordered_json records_ = nlohmann::ordered_json::object();
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_RUN_REPORT_H
