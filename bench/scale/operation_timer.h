// Times operations and keeps the figures of each library size for the
// table the benchmark prints at the end.
#ifndef VELQUIN_BENCH_SCALE_OPERATION_TIMER_H
#define VELQUIN_BENCH_SCALE_OPERATION_TIMER_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velquin::bench {

// Seconds for `count` runs of `operation(i)`, divided by `count`.
double perOperation(int count, const std::function<void(int)> &operation);
double median(std::vector<double> values);
// The median of `runs` timed runs of `operation`, in seconds.
double medianOf(int runs, const std::function<double()> &operation);

class FigureTable {
 public:
  // `perFile` rows are held to the 1.3x target between the smallest and the
  // largest size.
  void record(const std::string &operation, bool perFile, int size, double seconds);
  void print() const;

 private:
  struct Row {
    std::string operation;
    bool perFile;
    std::map<int, double> secondsBySize;
  };
  std::vector<Row> rows_;
  std::vector<int> sizes_;
};

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_SCALE_OPERATION_TIMER_H
