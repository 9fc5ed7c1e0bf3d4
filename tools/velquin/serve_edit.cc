/*
 * Writes a rating by finding the "preference" field in the layout of the item's kind and sending a
 * record with just that field through VelquinUpdate. The value is stored in the type the layout
 * gives the field.
 */
#include "serve_edit.h"

#include <cstring>
#include <string>

#include "update_fields.h"

namespace velquin::tool {

ResultCode updateRating(const ItemKey &item, int rating) {
  for (const RecordLayout &layout : recordLayouts())
    if (layout.kind == item.kind)
      for (const FieldLayout &field : layout.fields)
        if (std::strcmp(field.name, "preference") == 0) {
          // Every field absent but the rating.
          RecordBuffer record(layout);
          record.texts.push_back(std::to_string(rating));
          if (field.type == FieldType::Int) record.store<int32_t>(field, rating);
          if (field.type == FieldType::Real) record.store<double>(field, rating);
          // The record holds only a pointer, so the text stays in record.texts until the update
          // returns.
          if (field.type == FieldType::Text) record.store<const char *>(field, record.texts.back().c_str());
          return VelquinUpdate(layout.selector, item.key.c_str(), record.bytes.get());
        }
  return VELQUIN_NOT_SUPPORTED;
}

}  // namespace velquin::tool
