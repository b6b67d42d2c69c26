// The machine's load average beside a benchmark's figures: a figure taken on a busy machine reads
// differently from one taken on a quiet machine.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace kelmar::bench {

// The load average over 1, 5 and 15 minutes as /proc/loadavg gives it, or "unknown".
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

// Prints the load average when a benchmark starts and again when it ends (after its figures):
// one made first in main and left to the end of it.
class LoadAverageReport {
public:
    LoadAverageReport() { print("start"); }
    ~LoadAverageReport() { print("end"); }
    LoadAverageReport(const LoadAverageReport &) = delete;
    LoadAverageReport &operator=(const LoadAverageReport &) = delete;

private:
    static void print(const char *when) {
        std::fflush(stdout);
        std::printf("load average (1, 5, 15 min) at the %s: %s\n", when, loadAverage().c_str());
        std::fflush(stdout);
    }
};

} // namespace kelmar::bench
