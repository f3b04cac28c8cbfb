#include "support/FaultShim.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace test_support {

FaultShim::FaultShim(FaultPlan plan) : mPlan(std::move(plan)) {}

// The sanitizers' runtime wants to come first among a program's libraries; the shim comes
// before it and hands every call on to it.
std::map<std::string, std::string> FaultShim::environment() const
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::map<std::string, std::string> variables = {
        {"LD_PRELOAD", MELKO_FAULT_SHIM_PATH},
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0"},
        {"FAULT_SHIM_CALL", mPlan.call},
        {"FAULT_SHIM_NTH", std::to_string(mPlan.nth)},
        {"FAULT_SHIM_TIMES", std::to_string(mPlan.times)},
        {"FAULT_SHIM_REPORT", mReport / "changed"},
    };
    if (!mPlan.error.empty())
        variables["FAULT_SHIM_ERRNO"] = mPlan.error;
    if (mPlan.shortest >= 0)
        variables["FAULT_SHIM_SHORT"] = std::to_string(mPlan.shortest);
    if (!mPlan.path.empty())
        variables["FAULT_SHIM_PATH"] = mPlan.path;
    return variables;
}

int FaultShim::changedCalls() const
{
    const std::string lines = readFile(mReport / "changed");
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

} // namespace test_support
