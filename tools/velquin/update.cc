// `velquin update PATH|ALBUM_ID FIELD=VALUE...`: writes editable columns
// through VelquinUpdate, one record per table, every other field absent.
// With --write the fields go into the file itself and the file is imported
// again, so that the change outlives any later import.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "commands.h"
#include "console.h"
#include "errors.h"
#include "field_vocabulary.h"
#include "file_tags.h"
#include "item_key.h"
#include "library_access.h"
#include "update_fields.h"
#include "walk.h"

namespace velquin::tool {

namespace {

// `used` must reach the end of the text, so "12abc" stops at 2 of 5 characters and is refused. A
// number too long for long long throws and leaves 0; 3000000000 parses but exceeds INT32_MAX. An
// empty text passes as 0, because its size equals `used`.
int32_t parseInt(const std::string &name, const std::string &text) {
  std::size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception &) {
    used = 0;
  }
  if (used != text.size() || value < INT32_MIN || value > INT32_MAX) fail(kExitUsage, "{} needs a whole number, not '{}'", name, text);
  // -1 is the record's mark for "keep the stored value"; it cannot be stored.
  if (value == -1) fail(kExitUsage, "{} cannot be set to -1", name);
  return static_cast<int32_t>(value);
}

// Follows the same rule as parseInt: the whole text must be consumed, and an empty one gives 0.
// -1.0 is refused because RecordBuffer fills absent reals with it.
double parseReal(const std::string &name, const std::string &text) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception &) {
    used = 0;
  }
  if (used != text.size()) fail(kExitUsage, "{} needs a number, not '{}'", name, text);
  if (value == -1.0) fail(kExitUsage, "{} cannot be set to -1", name);
  return value;
}

// Lists the names a person may type, for the error messages of runUpdate; vocabularyNameOf turns
// the record's own names into those.
std::string fieldNames(MediaKind kind) {
  std::string names;
  for (const RecordLayout &layout : recordLayouts())
    if (layout.kind == kind)
      for (const FieldLayout &field : layout.fields)
        names += (names.empty() ? "" : ", ") + vocabularyNameOf(kind, field.name);
  return names;
}

}  // namespace

namespace {

// Splits at the first '=', so "title=a=b" sets title to "a=b". "title=" is accepted with an empty
// value, while "=x" has no field name and is refused.
std::vector<FieldValue> splitAssignments(const std::vector<std::string> &assignments) {
  std::vector<FieldValue> fields;
  for (const std::string &assignment : assignments) {
    std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) fail(kExitUsage, "'{}' is not FIELD=VALUE", assignment);
    fields.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
  }
  return fields;
}

// The file first, then its import: a changed file is imported again like
// any other, with its companions, and its analysis queued. Every value is
// checked before the file is touched, and the library must be able to
// store the import.
int writeAndImport(Session &session, const ItemKey &item, const std::vector<std::string> &assignments) {
  if (item.kind != VELQUIN_KIND_AUDIO && item.kind != VELQUIN_KIND_IMAGE)
    fail(kExitUsage, "--write changes audio files and images only; {} is {}", item.key,
         item.kind == VELQUIN_KIND_ALBUM ? "an album (write its tracks)" : std::string("a ") + kindName(item.kind) + " file");
  std::vector<FieldValue> fields = splitAssignments(assignments);
  if (fields.empty()) fail(kExitUsage, "nothing to write: give FIELD=VALUE pairs; fields: {}", writableFields(item.kind));
  // Typed names are turned into the file's field names first, because the checks below and
  // writeFileFields work on those.
  for (FieldValue &field : fields) field.first = writeFieldOf(item.kind, field.first);
  checkWritable(item.kind, fields);
  for (const auto &[name, value] : fields)
    if (!value.empty()) checkFieldValue(name, value);
  // The last check before the file changes: past this point a failure can no longer leave
  // everything as it was.
  requireWritableLibrary("the file was not changed");
  writeFileFields(item.key, item.kind, fields);
  std::string names;
  for (const auto &field : fields) names += (names.empty() ? "" : ", ") + field.first;

  // The walk is used only to find the companions of this one file. If it finds nothing, the file
  // is imported alone.
  WalkResult walk = walkPaths({item.key}, session.mediaTypes());
  std::vector<std::string> paths = walk.files.empty() ? std::vector<std::string>{} : walk.files.front().companions;
  // The file goes last, after its companions, the order reimportWithSidecar also uses for a video
  // and its sidecar.
  paths.push_back(item.key);
  ArgumentVector arguments(paths);
  ResultCode result = VelquinAPI(VELQUIN_CMD_IMPORT, arguments.get());
  // A partly stored import counts as success. After any other failure the file keeps its new
  // fields, so the message says how to bring the library up to date.
  if (result != 0 && result != VELQUIN_IMPORTED_PARTLY)
    fail(kExitPartialFailure, "wrote {} into {}, but its import failed: {}; 'velquin import' reads it again", names,
         item.key, failureWords(result, true));
  print("wrote {} into {} and imported it again\n", names, item.key);
  return kExitSuccess;
}

}  // namespace

// Without --write, all assignments are parsed into records before the first VelquinUpdate, so a
// mistyped pair stops the command while the library is still unchanged.
int runUpdate(Session &session, const std::string &argument, const std::vector<std::string> &assignments,
              bool writeFile) {
  ItemKey item = resolveItem(session, argument);
  if (writeFile) return writeAndImport(session, item, assignments);
  std::string key = item.key;
  MediaKind kind = item.kind;
  if (kind != VELQUIN_KIND_AUDIO && kind != VELQUIN_KIND_VIDEO && kind != VELQUIN_KIND_IMAGE && kind != VELQUIN_KIND_ALBUM)
    fail(kExitUsage, "{} is not an audio file, video, image or album id; only those can be updated", argument);

  // One record per table, keyed by its layout. Fields of the same table share a record and reach
  // the library in a single call.
  std::map<const RecordLayout *, RecordBuffer> records;
  for (const std::string &assignment : assignments) {
    std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) fail(kExitUsage, "'{}' is not FIELD=VALUE", assignment);
    std::string given = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    std::string name = recordFieldOf(kind, given);
    if (!value.empty()) checkFieldValue(given, value);
    const RecordLayout *found = nullptr;
    const FieldLayout *field = nullptr;
    for (const RecordLayout &layout : recordLayouts())
      if (layout.kind == kind)
        for (const FieldLayout &candidate : layout.fields)
          if (name == candidate.name) found = &layout, field = &candidate;
    if (field == nullptr) fail(kExitUsage, "{} has no field '{}'; fields: {}", kindName(kind), given, fieldNames(kind));
    // try_emplace builds the record, with every field marked absent, only for the first field of
    // its table; later fields find the same one.
    RecordBuffer &record = records.try_emplace(found, *found).first->second;
    switch (field->type) {
      case FieldType::Text:
        // The record stores a bare pointer, so the text must outlive the update call. A deque
        // keeps earlier elements in place when it grows, which a vector would not.
        record.texts.push_back(value);
        record.store<const char *>(*field, record.texts.back().c_str());
        break;
      // store copies as many bytes as its argument's type has, so the parser's return type must
      // match the field: four for int32_t, eight for double.
      case FieldType::Int: record.store(*field, parseInt(name, value)); break;
      case FieldType::Real: record.store(*field, parseReal(name, value)); break;
    }
  }
  if (records.empty()) fail(kExitUsage, "nothing to update: give FIELD=VALUE pairs; fields: {}", fieldNames(kind));

  // Each table is updated by a call of its own. The line printed after each one shows which tables
  // were stored if a later call fails.
  for (auto &[layout, record] : records) {
    long mark = Console::logMark();
    ResultCode result = VelquinUpdate(layout->selector, key.c_str(), record.bytes.get());
    if (result == VELQUIN_NOT_STORED) fail(kExitPartialFailure, "{} is not in the library", key);
    if (result != 0) frameworkFailure(fmt::format("cannot update {} of {}", layout->table, key), result, mark);
    print("updated {} of {}\n", layout->table, key);
  }
  // An album id names no file that could bring an older value back, so the warning is left out for
  // albums.
  if (kind != VELQUIN_KIND_ALBUM)
    warn(
        "this changed the library only: the edit stays until {} itself gets another value of that field "
        "(update --write changes the file)",
        key);
  return kExitSuccess;
}

}  // namespace velquin::tool
