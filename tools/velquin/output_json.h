// Typed rows as JSON: numbers stay numbers, keys are the field names, and
// a NULL leaves its key out unless asked for.
#ifndef VELQUIN_TOOL_OUTPUT_JSON_H
#define VELQUIN_TOOL_OUTPUT_JSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output_options.h"
#include "typed_rows.h"

namespace velquin::tool {

nlohmann::ordered_json valueToJson(const Value &value);

// One row as an object, keys in column order.
nlohmann::ordered_json rowToJson(const std::vector<std::string> &columns, const std::vector<Value> &row, bool nulls);

// Objects printed as they come: the elements of an indented array (--json)
// or one compact object per line (--jsonl). Invalid UTF-8 in stored texts
// becomes U+FFFD rather than an error.
class JsonStream {
 public:
  explicit JsonStream(OutputFormat format) : format_(format) {}
  void add(const nlohmann::ordered_json &object);
  // Ends the array; call once after the last object.
  void finish();

 private:
  OutputFormat format_;
  std::size_t count_ = 0;
};

void printJsonDocuments(const std::vector<nlohmann::ordered_json> &objects, OutputFormat format);
void printJsonDocument(const nlohmann::ordered_json &document, OutputFormat format);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_OUTPUT_JSON_H
