#pragma once
// The description of one process that the process server keeps under control: its uid, the
// company account that had it started, the pairs its starter attached and the address of its
// control endpoint on this computer. Descriptions order by uid, byte by byte. A plain value.

#include "transport/Url.h"

#include <string>
#include <utility>
#include <vector>

namespace service {

struct PsInfo {
    std::string uid;
    std::string creator;
    std::vector<std::pair<std::string, std::string>> custom;
    sl::Url local_url;

    bool operator<(const PsInfo& other) const { return uid < other.uid; }
};

} // namespace service
