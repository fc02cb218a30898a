#pragma once

#include <string>
#include <vector>

namespace LirvoBench {

// Wall time, processor time (user + system) and minor page faults of one run; negative times when
// the run failed.
struct Timing {
    double seconds = -1;
    double cpuSeconds = -1;
    long minorFaults = 0;
};

// Runs a peer tool (found on PATH) with its output and messages sent to /dev/null and times the
// whole process; negative times when it cannot start or does not exit with 0.
Timing RunPeerTool(const std::vector<std::string>& args);

double Median(std::vector<double> values);

// This process's processor time so far (user + system, every thread), in seconds.
double OwnCpuSeconds();

// This process's minor page faults so far (every thread): memory touched for the first time, each
// 4 KiB page (or huge page) once.
long OwnMinorFaults();

} // namespace LirvoBench
