/*
 * Converts typed rows to JSON and prints them. rowToJson builds one object through valueToJson,
 * and JsonStream writes objects as they arrive, keeping only a count to place brackets and commas.
 * Call finish after the last add, or the array stays open.
 */
#include "output_json.h"

#include "console.h"

namespace velquin::tool {

namespace {
// An indent of -1 puts everything on one line, as JsonLines needs.
std::string dump(const nlohmann::ordered_json &json, bool pretty) {
  return json.dump(pretty ? 2 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

nlohmann::ordered_json valueToJson(const Value &value) {
  return std::visit(
      [](const auto &v) -> nlohmann::ordered_json {
        using Held = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<Held, std::monostate>)
          return nullptr;
        else
          return v;
      },
      value);
}

// Without `nulls` a NULL column is left out, so objects of one listing can have different keys.
nlohmann::ordered_json rowToJson(const std::vector<std::string> &columns, const std::vector<Value> &row, bool nulls) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (std::size_t c = 0; c < columns.size() && c < row.size(); ++c)
    if (nulls || !isNull(row[c])) object[columns[c]] = valueToJson(row[c]);
  return object;
}

void JsonStream::add(const nlohmann::ordered_json &object) {
  if (format_ == OutputFormat::JsonLines) {
    print("{}\n", dump(object, false));
    return;
  }
  // Indented one level inside the array; texts hold no raw line breaks,
  // JSON escapes them.
  std::string text = dump(object, true);
  std::string indented = "  ";
  for (char c : text) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
  // The separator comes before each object, so no comma follows the last one.
  print("{}{}", count_++ == 0 ? "[\n" : ",\n", indented);
}

void JsonStream::finish() {
  if (format_ == OutputFormat::JsonLines) return;
  // Without objects the opening bracket was never printed, so both are printed here.
  print("{}", count_ == 0 ? "[]\n" : "\n]\n");
}

void printJsonDocuments(const std::vector<nlohmann::ordered_json> &objects, OutputFormat format) {
  JsonStream stream(format);
  for (const nlohmann::ordered_json &object : objects) stream.add(object);
  stream.finish();
}

// Prints a lone document without an array around it; each form but JsonLines is indented.
void printJsonDocument(const nlohmann::ordered_json &document, OutputFormat format) {
  print("{}\n", dump(document, format != OutputFormat::JsonLines));
}

}  // namespace velquin::tool
