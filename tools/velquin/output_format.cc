/*
 * Makes values readable for a person and applies format strings. The FieldFormat constructor
 * splits a format once into literal and field pieces and checks the names against the scope, so
 * that render merely walks the pieces and looks up each field among the columns it is given. Field
 * values there pass through humanValue, which picks the text by field name and stored type.
 */
#include "output_format.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>

#include "errors.h"
#include "photo_values.h"

namespace velquin::tool {

// Rounds before splitting, so 59.6 seconds become 60 and print as 1:00, never 0:60. 3725 gives
// 1:02:05, and a negative duration counts as 0:00.
std::string durationText(double seconds) {
  long long whole = std::llround(seconds);
  if (whole < 0) whole = 0;
  if (whole >= 3600) return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// Below 1024 the exact count is printed; 1536 becomes 1.5 KiB. The last unit is TiB, so larger
// sizes keep growing in that unit.
std::string sizeText(int64_t bytes) {
  const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(units)) value /= 1024, ++unit;
  return unit == 0 ? fmt::format("{} B", bytes) : fmt::format("{:.1f} {}", value, units[unit]);
}

std::string humanValue(const std::string &field, const Value &value) {
  if (const double *number = std::get_if<double>(&value)) {
    if (field == "length") return durationText(*number);
    if (std::optional<std::string> photo = formatPhotoColumn(field, *number)) return *photo;
  }
  return valueText(value);
}

FieldFormat::FieldFormat(const std::string &format, Scope scope) {
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces_.push_back({literal, false, {}});
    literal.clear();
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$') {
      literal += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '$') {
      literal += '$';
      ++i;
      continue;
    }
    Piece piece{{}, true, {}};
    std::size_t end = i + 1;
    if (end < format.size() && format[end] == '{') {
      std::size_t close = format.find('}', end);
      if (close == std::string::npos) fail(kExitUsage, "format '{}': '${{' without its '}}'", format);
      std::string inside = format.substr(end + 1, close - end - 1);
      std::size_t dash = inside.find(":-");
      piece.text = inside.substr(0, dash);
      if (dash != std::string::npos) piece.fallback = inside.substr(dash + 2);
      end = close + 1;
    } else {
      while (end < format.size() && (std::isalnum(static_cast<unsigned char>(format[end])) || format[end] == '_'))
        piece.text += format[end++];
    }
    // A dollar sign without a name stays as text. `i` has not moved, so what follows is read as
    // ordinary characters and `${}` prints unchanged.
    if (piece.text.empty()) {
      literal += '$';
      continue;
    }
    const QueryField *field = findField(scope, piece.text);
    if (field == nullptr)
      fail(kExitUsage, "format '{}': there is no field '{}'; fields: {}", format, piece.text, fieldList(scope));
    // render compares this text with the column names, so it must be the field's own name.
    piece.text = field->name;
    flush();
    pieces_.push_back(std::move(piece));
    // The loop's ++i then lands on `end`, the first character after the field.
    i = end - 1;
  }
  flush();
}

std::string FieldFormat::render(const std::vector<std::string> &columns, const std::vector<Value> &row) const {
  std::string out;
  for (const Piece &piece : pieces_) {
    if (!piece.field) {
      out += piece.text;
      continue;
    }
    std::string value;
    for (std::size_t c = 0; c < columns.size() && c < row.size(); ++c)
      if (columns[c] == piece.text) value = humanValue(piece.text, row[c]);
    out += value.empty() ? piece.fallback : value;
  }
  return out;
}

}  // namespace velquin::tool
