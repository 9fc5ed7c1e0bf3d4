#include "serve_edit.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "update_fields.h"

namespace velquin::tool {

namespace {

// A record with every field absent but one, for VelquinUpdate.
struct OneFieldRecord {
  OneFieldRecord(const RecordLayout &layout, const FieldLayout &field, const std::string &value)
      : bytes(static_cast<char *>(std::calloc(1, layout.size))), text(value) {
    if (!bytes) throw std::bad_alloc();
    for (const FieldLayout &each : layout.fields) {
      if (each.type == FieldType::Int) store<int32_t>(each, -1);
      if (each.type == FieldType::Real) store<double>(each, -1.0);
    }
    if (field.type == FieldType::Int) store<int32_t>(field, static_cast<int32_t>(std::stoi(value)));
    if (field.type == FieldType::Real) store<double>(field, std::stod(value));
    if (field.type == FieldType::Text) store<const char *>(field, text.c_str());
  }
  template <typename T>
  void store(const FieldLayout &field, T value) {
    std::memcpy(bytes.get() + field.offset, &value, sizeof value);
  }
  struct Free {
    void operator()(char *p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> bytes;
  std::string text;
};

}  // namespace

ResultCode updateRating(const ItemKey &item, int rating) {
  for (const RecordLayout &layout : recordLayouts())
    if (layout.kind == item.kind)
      for (const FieldLayout &field : layout.fields)
        if (std::strcmp(field.name, "preference") == 0) {
          OneFieldRecord record(layout, field, std::to_string(rating));
          return VelquinUpdate(layout.selector, item.key.c_str(), record.bytes.get());
        }
  return VELQUIN_NOT_SUPPORTED;
}

}  // namespace velquin::tool
