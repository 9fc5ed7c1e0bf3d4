/*
 * Measures callbacks on a steady clock and lays the results out as a table, one row per operation
 * and one column per library size. Callers time with perOperation or medianOf, hand the seconds to
 * record, and call print once all sizes are in. Rows and columns keep the order in which they were
 * first recorded.
 */
#include "operation_timer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace velquin::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string formatSeconds(double seconds) {
  char text[32];
  if (seconds < 1e-3) std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  else if (seconds < 1.0) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

std::string sizeName(int size) {
  if (size >= 1000000 && size % 1000000 == 0) return std::to_string(size / 1000000) + " M";
  if (size >= 1000 && size % 1000 == 0) return std::to_string(size / 1000) + " k";
  return std::to_string(size);
}

}  // namespace

// The whole loop is timed once, so clock reads do not weigh on short operations. The max keeps a
// count of zero from dividing by zero.
double perOperation(int count, const std::function<void(int)> &operation) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) operation(i);
  return std::chrono::duration<double>(Clock::now() - start).count() / std::max(count, 1);
}

// Takes its own copy to sort. An even count gives the upper middle value: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double medianOf(int runs, const std::function<double()> &operation) {
  std::vector<double> values;
  for (int run = 0; run < runs; ++run) values.push_back(operation());
  return median(std::move(values));
}

// The name identifies the row: a repeated name and size overwrites the figure, and `perFile`
// counts only when the row is first made.
void FigureTable::record(const std::string &operation, bool perFile, int size, double seconds) {
  if (std::find(sizes_.begin(), sizes_.end(), size) == sizes_.end()) sizes_.push_back(size);
  auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row &r) { return r.operation == operation; });
  if (row == rows_.end()) {
    rows_.push_back({operation, perFile, {}});
    row = rows_.end() - 1;
  }
  row->secondsBySize[size] = seconds;
}

void FigureTable::print() const {
  std::printf("\n%-42s", "operation (per operation)");
  for (int size : sizes_) std::printf(" %12s", sizeName(size).c_str());
  std::printf(" %16s\n", "largest/smallest");
  for (const Row &row : rows_) {
    std::printf("%-42s", row.operation.c_str());
    for (int size : sizes_) {
      auto value = row.secondsBySize.find(size);
      std::printf(" %12s", value == row.secondsBySize.end() ? "-" : formatSeconds(value->second).c_str());
    }
    if (sizes_.size() > 1 && row.secondsBySize.count(sizes_.front()) && row.secondsBySize.count(sizes_.back())) {
      // First and last recorded size, so the heading holds when sizes are recorded in ascending
      // order. 50 us growing to 60 us prints 1.20x and, for a per-file row, ok.
      double ratio = row.secondsBySize.at(sizes_.back()) / row.secondsBySize.at(sizes_.front());
      std::printf(" %9.2fx%s", ratio, row.perFile ? (ratio <= 1.3 ? "  ok" : "  over 1.3x") : "");
    }
    std::printf("\n");
  }
}

}  // namespace velquin::bench
