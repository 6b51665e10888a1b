// The console report of the runs, keeping one counter of each for a benchmark program's
// verdict once the runs are over.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

class CounterReporter : public benchmark::ConsoleReporter {
  public:
    explicit CounterReporter(std::string counter) : counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find(counter_);
            if (it != run.counters.end()) values_.emplace_back(run.benchmark_name(), it->second);
        }
    }

    // The counter of the last run of the benchmark named name (its arguments and options may
    // follow after a '/'); 0 when it did not run.
    double Of(const std::string& name) const {
        double value = 0;
        for (const auto& [run, v] : values_)
            if (run == name || run.rfind(name + "/", 0) == 0) value = v;
        return value;
    }

  private:
    std::string counter_;
    std::vector<std::pair<std::string, double>> values_;
};
