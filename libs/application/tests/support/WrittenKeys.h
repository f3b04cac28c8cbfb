#pragma once
// What one step did to a support-case record: the keys it added, changed or erased, sorted.
// The stamp "lastmodified" is set far back first, so that a stamp written within the same
// second still shows. Call on the record's owner thread.

#include "domainmodel/ServerDO.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> writtenKeys(application::dm::ServerDO& record, const std::function<void()>& step)
{
    record.setPersistantKey("lastmodified", R"(["2001-02-03T04:05:06+00:00"])");
    const application::dm::ServerDO::Values before = record.values();
    step();
    const application::dm::ServerDO::Values after = record.values();
    std::vector<std::string> keys;
    for (const auto& [key, value] : before)
        if (!after.count(key) || after.at(key) != value)
            keys.push_back(key);
    for (const auto& [key, value] : after)
        if (!before.count(key))
            keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace test_support
