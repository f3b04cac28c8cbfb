#pragma once
// Records the outcomes of connect requests in the order they arrive, each as its tag or as
// "tag:code". Used on the thread where the callbacks run.

#include "service/NetworkConnectionService.h"

#include <string>
#include <vector>

namespace test_support {

struct ConnectAnswers {
    service::NetworkConnectionService::SuccessCallback success(const std::string& tag)
    {
        return [this, tag] { log.push_back(tag); };
    }
    service::NetworkConnectionService::FailureCallback failure(const std::string& tag)
    {
        return [this, tag](hx::ErrorID code) { log.push_back(tag + ":" + std::to_string(code)); };
    }
    std::vector<std::string> log;
};

} // namespace test_support
