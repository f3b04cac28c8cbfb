#pragma once
// The process description of an attached start ("runAsAttached"): the fields of
// ExecutableOptions inside a complex value "ExecutableOptionsEx" of the version "1.0". A plain
// value.

#include "domainmodel/resource/ExecutableOptions.h"

namespace application::dm {

class ExecutableOptionsEx : public ExecutableOptions {
public:
    using ExecutableOptions::ExecutableOptions;

    void serialize(sl::Message& message) const override;
    // The version text is read and not checked.
    void deserialize(sl::Message& message) override;
};

} // namespace application::dm
