/*
 * Collects or prints the outcomes of a run in the one format chosen at the start. Each record
 * passes through a switch on that format: the JSON form gathers it in a document, while the line
 * and CSV forms print it and flush. The summary must come last, since it prints the gathered
 * document or adds the closing line or rows. Records and summary share the flag that says whether
 * the CSV header is out.
 */
#include "run_report.h"

#include <cstdio>

#include "console.h"
#include "output_csv.h"
#include "errors.h"
#include "result_table.h"

namespace velquin::tool {

namespace {

// The rows built in record and summary list their cells by position, so a change of order here
// must be made in both.
const std::vector<std::string> kCsvColumns{"type", "path", "kind", "outcome", "result", "reason"};

// One JSON value on one line, surviving invalid UTF-8 in stored paths.
std::string oneLine(const nlohmann::ordered_json &json) {
  // Indent -1 puts everything on one line, and line breaks inside strings come out escaped, so a
  // record cannot spill over. The replace handler writes U+FFFD for bad bytes, where the default
  // one would throw.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A string is taken as it is, because dumping it would put JSON quotes around it in the CSV cell.
std::string scalarText(const nlohmann::ordered_json &value) {
  if (value.is_string()) return value.get<std::string>();
  return oneLine(value);
}

}  // namespace

OutputFormat outputFormatOf(bool json, bool jsonl, bool csv) {
  if (int(json) + int(jsonl) + int(csv) > 1) fail(kExitUsage, "choose one of --json, --jsonl and --csv");
  if (json) return OutputFormat::Json;
  if (jsonl) return OutputFormat::JsonLines;
  if (csv) return OutputFormat::Csv;
  return OutputFormat::Human;
}

// The document's key for a record type: "file" records under "files".
static std::string groupKey(const std::string &type) { return type == "file" ? "files" : type; }

RunReport::RunReport(OutputFormat format, std::vector<std::string> groups)
    : format_(format), groups_(std::move(groups)) {
  // Creating the arrays now fixes the order of the keys, since ordered_json keeps the order of
  // insertion, and makes a group without records appear as [].
  for (const std::string &group : groups_) records_[groupKey(group)] = nlohmann::ordered_json::array();
}

nlohmann::ordered_json RunReport::toJson(const ReportRecord &record) {
  nlohmann::ordered_json out;
  out["type"] = record.type;
  out["path"] = record.path;
  if (!record.kind.empty()) out["kind"] = record.kind;
  out["outcome"] = record.outcome;
  // Tests whether a result is present, not its value, so a result of 0 is still written.
  if (record.result) out["result"] = *record.result;
  if (!record.reason.empty()) out["reason"] = record.reason;
  return out;
}

void RunReport::record(const ReportRecord &record) {
  switch (format_) {
    case OutputFormat::Human: return;
    // A type that was not among the constructor's groups still works: the missing key starts as
    // null, push_back makes it an array, and it lands after the others.
    case OutputFormat::Json: records_[groupKey(record.type)].push_back(toJson(record)); return;
    case OutputFormat::JsonLines: print("{}\n", oneLine(toJson(record))); break;
    case OutputFormat::Csv:
      // exchange answers the old value and sets the flag in one step, so only the first row is
      // preceded by the header.
      if (!std::exchange(headerWritten_, true)) print("{}", csvLine(kCsvColumns));
      print("{}", csvLine({record.type, record.path, record.kind, record.outcome,
                             record.result ? std::to_string(*record.result) : "", record.reason}));
      break;
  }
  // Lets a reader at the other end of a pipe see each record when it is settled, not when the
  // buffer fills.
  std::fflush(Console::out());
}

void RunReport::summary(const nlohmann::ordered_json &summary) {
  switch (format_) {
    case OutputFormat::Human: return;
    case OutputFormat::Json: {
      // Works on a copy, so records_ keeps nothing but the groups; "summary" is added last and so
      // ends the document.
      nlohmann::ordered_json document = records_;
      document["summary"] = summary;
      print("{}\n", dumpJson(document));
      break;
    }
    case OutputFormat::JsonLines: {
      nlohmann::ordered_json line;
      line["type"] = "summary";
      for (const auto &[key, value] : summary.items()) line[key] = value;
      print("{}\n", oneLine(line));
      break;
    }
    case OutputFormat::Csv:
      // Needed here too: a run without any record has not printed the header yet.
      if (!std::exchange(headerWritten_, true)) print("{}", csvLine(kCsvColumns));
      // A field such as "imported": 3 becomes the cells summary, empty, empty, imported, 3, empty,
      // which fits the six columns.
      for (const auto &[key, value] : summary.items())
        print("{}", csvLine({"summary", "", "", key, scalarText(value), ""}));
      break;
  }
  std::fflush(Console::out());
}

}  // namespace velquin::tool
