#pragma once
// Finds another client's distributed object by its address, asking the repository again after
// each failed lookup (the owner may not have published it yet), until it is found or the wait
// ends. Called on the test's thread; the lookups and their answers run on the client's worker.

#include "domainmodel/DomainObject.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"

#include <functional>
#include <memory>
#include <string>

namespace test_support {

// eventually runs its condition on the client's worker until it holds; the copy is empty when
// the wait ended first.
inline SmartPtr<application::dm::DomainObject>
followDistributed(application::service::DO_Repository* objects, const std::string& address,
                  const std::function<bool(const std::function<bool()>&)>& eventually)
{
    struct Finding {
        SmartPtr<application::dm::DomainObject> found;
        bool asking = false;
    };
    auto finding = std::make_shared<Finding>();
    eventually([&] {
        if (!finding->found && !finding->asking) {
            finding->asking = true;
            objects->distributedRepository()->find(
                address, [finding](const SmartPtr<application::dm::DomainObject>& object) { finding->found = object; },
                [finding](hx::ErrorID) { finding->asking = false; });
        }
        return bool(finding->found);
    });
    return finding->found;
}

} // namespace test_support
