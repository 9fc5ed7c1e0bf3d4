// The persisted format: the 31 creation texts of a new database file, in the
// order they run, with the labels that their messages name.
#ifndef VELQUIN_STORE_SCHEMA_H
#define VELQUIN_STORE_SCHEMA_H

#include <array>

namespace velquin {

struct CreationText {
  const char *sql;
  const char *label;  // null for texts 1 to 21, which print nothing
};

inline constexpr std::size_t kCreationTextCount = 31;
extern const std::array<CreationText, kCreationTextCount> kCreationTexts;

}  // namespace velquin

#endif  // VELQUIN_STORE_SCHEMA_H
