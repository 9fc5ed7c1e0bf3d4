#include "output_json.h"

#include "console.h"

namespace velquin::tool {

namespace {
std::string dump(const nlohmann::ordered_json &json, bool pretty) {
  return json.dump(pretty ? 2 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

nlohmann::ordered_json valueToJson(const Value &value) {
  return std::visit(
      [](const auto &v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
        else return v;
      },
      value);
}

nlohmann::ordered_json rowToJson(const std::vector<std::string> &columns, const std::vector<Value> &row, bool nulls) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (std::size_t c = 0; c < columns.size() && c < row.size(); ++c)
    if (nulls || !isNull(row[c])) object[columns[c]] = valueToJson(row[c]);
  return object;
}

void printJsonDocuments(const std::vector<nlohmann::ordered_json> &objects, OutputFormat format) {
  if (format == OutputFormat::JsonLines) {
    for (const nlohmann::ordered_json &object : objects) print("{}\n", dump(object, false));
    return;
  }
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const nlohmann::ordered_json &object : objects) array.push_back(object);
  print("{}\n", dump(array, true));
}

void printJsonDocument(const nlohmann::ordered_json &document, OutputFormat format) {
  print("{}\n", dump(document, format != OutputFormat::JsonLines));
}

}  // namespace velquin::tool
