// The read's floor: the query that VelquinRead runs for selector 1 of a
// track, prepared once on a bare connection of its own and stepped with
// every column taken as text, as the framework's result table takes them.
// Beside VelquinRead in the table, it shows how much of the read's growth
// with the library belongs to SQLite's B-tree descents rather than to the
// framework around them.
#ifndef VELQUIN_BENCH_SCALE_BARE_READ_H
#define VELQUIN_BENCH_SCALE_BARE_READ_H

#include <filesystem>
#include <functional>
#include <string>

namespace velquin::bench {

// Seconds a read, over `reads` reads of the paths `pathOf(i)` gives; a
// negative answer if the database could not be opened or the query failed.
double bareReadSeconds(const std::filesystem::path &database, int reads, const std::function<std::string(int)> &pathOf);

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_SCALE_BARE_READ_H
