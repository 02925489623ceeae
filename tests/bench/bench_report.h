// Measuring and reporting for solvarium_bench: timing helpers, the printed
// lines, and the summary table of every row with its floor and goal, printed
// at the end. One thread at a time, except callsPerSecond()'s workers.
#ifndef SOLVARIUM_TESTS_BENCH_BENCH_REPORT_H_
#define SOLVARIUM_TESTS_BENCH_BENCH_REPORT_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace solvarium_test {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);
double timed(const std::function<void()>& f);
double median(std::vector<double> v);

// Median microseconds per call of each of `ops`, called in turn `calls`
// times after a short warm-up, so that the ops meet the same conditions
// (the median keeps a preempted call from weighing in).
std::vector<double> medianCallUs(int calls, const std::vector<std::function<void()>>& ops);

// Calls per second of `threads` threads calling f for `seconds`.
double callsPerSecond(int threads, double seconds, const std::function<void()>& f);

// `pattern` (one printf conversion) applied to `value`.
std::string format(const char* pattern, double value);

// One line on stdout, flushed.
void printLine(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// A row of the summary table.
void addRow(const std::string& path, const std::string& value, const std::string& floor,
            const std::string& ratio, const std::string& goal, bool met);

// The machine, then the table of every row added.
void printSummary();

}  // namespace solvarium_test

#endif  // SOLVARIUM_TESTS_BENCH_BENCH_REPORT_H_
