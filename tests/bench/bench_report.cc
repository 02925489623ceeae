#include "tests/bench/bench_report.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/support/files.h"

namespace solvarium_test {

namespace {

struct SummaryRow {
  std::string path, value, floor, ratio, goal;
  bool met;
};

std::vector<SummaryRow>& summary() {
  static std::vector<SummaryRow> rows;
  return rows;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "model name") == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

}  // namespace

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double timed(const std::function<void()>& f) {
  const Clock::time_point start = Clock::now();
  f();
  return secondsSince(start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<double> medianCallUs(int calls, const std::vector<std::function<void()>>& ops) {
  for (int i = 0; i < 50; ++i) {
    for (const auto& op : ops) op();
  }
  std::vector<std::vector<double>> us(ops.size());
  for (int i = 0; i < calls; ++i) {
    for (std::size_t k = 0; k < ops.size(); ++k) us[k].push_back(timed(ops[k]) * 1e6);
  }
  std::vector<double> medians;
  for (const std::vector<double>& samples : us) medians.push_back(median(samples));
  return medians;
}

double callsPerSecond(int threads, double seconds, const std::function<void()>& f) {
  std::atomic<long> calls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  const Clock::time_point start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      long mine = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        f();
        ++mine;
      }
      calls += mine;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& worker : workers) worker.join();
  return static_cast<double>(calls.load()) / secondsSince(start);
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

void printLine(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::vprintf(pattern, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

void addRow(const std::string& path, const std::string& value, const std::string& floor,
            const std::string& ratio, const std::string& goal, bool met) {
  summary().push_back({path, value, floor, ratio, goal, met});
}

void printSummary() {
  std::string debian = readFile("/etc/debian_version");
  while (!debian.empty() && debian.back() == '\n') debian.pop_back();
  std::printf("\nmachine: nproc %ld, %s, Debian %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
              cpuModel().c_str(), debian.c_str());
  std::printf("| path | service | floor in the same run | ratio | goal | met |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const SummaryRow& row : summary()) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", row.path.c_str(), row.value.c_str(),
                row.floor.c_str(), row.ratio.c_str(), row.goal.c_str(),
                row.goal.empty() ? "" : (row.met ? "yes" : "NO"));
  }
  std::fflush(stdout);
}

}  // namespace solvarium_test
