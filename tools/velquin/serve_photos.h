// The web view's photographs and item facts: one grid of photo cards that
// runs across days (a day's first card carries the day), and an item's
// fields under their labels, formatted as people write them (3:05, 4.2 MiB,
// 1/60 s, f/2.8, 35 mm, 51.5° N). Long texts end in an ellipsis.
#ifndef VELQUIN_TOOL_SERVE_PHOTOS_H
#define VELQUIN_TOOL_SERVE_PHOTOS_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velquin::tool {

// `photos`: image items as `ls --json` gives them, in the page's order.
std::string photoGridHtml(const std::vector<nlohmann::ordered_json> &photos);

// The labelled facts of one item (the fields of `ls --json`), as a <dl>.
std::string itemFactsHtml(const nlohmann::ordered_json &item);

// A field's value as a person reads it; empty for a missing one.
std::string formattedField(const nlohmann::ordered_json &item, const std::string &field);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_PHOTOS_H
