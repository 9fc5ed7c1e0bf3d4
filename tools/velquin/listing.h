// `velquin ls` (or `list`) and `velquin albums`: the items or albums a
// query selects, sorted, as a table, a format string, paths, JSON or CSV.
#ifndef VELQUIN_TOOL_LISTING_H
#define VELQUIN_TOOL_LISTING_H

#include <string>
#include <vector>

#include "output_options.h"
#include "session.h"

namespace CLI {
class App;
}

namespace velquin::tool {

struct ListOptions {
  std::vector<std::string> query;
  std::vector<std::string> sort;  // "year", "length-"
  std::string format;             // -f; empty for the table
  bool albums = false;            // -a: albums with their tracks
  bool paths = false;             // -p: paths only
  OutputOptions output;
};

// The options of `ls` on `command`; `albums` adds those `albums` has
// (the same, less -a and -p).
void addListOptions(CLI::App *command, ListOptions &options, bool albums);

int runList(Session &session, const ListOptions &options);
// Albums without their tracks.
int runAlbumList(Session &session, const ListOptions &options);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_LISTING_H
