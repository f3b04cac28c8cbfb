#pragma once
// An update service for the tests of the update search, the installer and the generation
// switch: records every search, download and cancel with its callbacks, which the test calls
// to answer (any thread; the real service answers on its own).

#include "service/private/UpdateService.h"

#include <thread>
#include <vector>

namespace test_support {

class ScriptedUpdateService : public ::service::UpdateService {
public:
    struct Request {
        bool download; // updateApps; findApps otherwise
        melko::COMPONENT_ROLE role;
        VersionRange range;
        sl::Url description;
        Answer answer;
        Progress progress;
        std::thread::id thread; // that asked
    };

    void findApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                  const Answer& answer) override
    {
        requests.push_back({false, role, range, description, answer, Progress(), std::this_thread::get_id()});
    }
    void updateApps(melko::COMPONENT_ROLE role, const VersionRange& range, const sl::Url& description,
                    const Answer& answer, const Progress& progress) override
    {
        requests.push_back({true, role, range, description, answer, progress, std::this_thread::get_id()});
    }
    void cancelUpdates() override { ++cancels; }

    std::vector<Request> requests;
    int cancels = 0;
};

// An entry point from its three parts.
inline ::service::IUpdateComponent::EntryPoint entryPoint(const std::string& path, const std::string& version,
                                                        const std::string& startParams = std::string())
{
    ::service::IUpdateComponent::EntryPoint entry;
    entry.entry = path;
    entry.version.readVersion(version);
    entry.startParams = startParams;
    return entry;
}

} // namespace test_support
