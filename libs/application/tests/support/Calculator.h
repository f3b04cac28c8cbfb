#pragma once
// A distributed object with remote functions for the tests: "add" answers the sum, "close"
// answers no values, "fail" reports the code it is given, "silent" never answers and "hidden"
// is known to foreign copies only, so the owner has no receiver for it. Records every call of
// its members, in order, on the owner's thread.

#include "domainmodel/DistributedDO.h"
#include "middleware/common/JsonParams.h"

#include <string>
#include <vector>

namespace test_support {

class Calculator : public application::dm::DistributedDO {
public:
    static std::string type() { return "Calculator"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message& message) const override { message.WriteString(label); }
    void deserialize(sl::Message& message) override { message.ReadString(label); }

    void onCreationDone() override
    {
        DistributedDO::onCreationDone();
        registerFunction("add", &Calculator::add);
        registerFunction("close", &Calculator::close);
        registerFunction("fail", &Calculator::fail);
        registerFunction("silent", &Calculator::silent);
        if (isForeignCopy())
            registerFunction("hidden", &Calculator::close);
    }
    // The name registered once more, now for another member.
    void reRegisterAddAsSubtract() { registerFunction("add", &Calculator::subtract); }

    void add(const int& a, const int& b, const ResultCallback& onResult, const FailureCallback&)
    {
        calls.push_back("add " + std::to_string(a) + " " + std::to_string(b));
        onResult(service::middleware::jsonParams(a + b));
    }
    void subtract(const int& a, const int& b, const ResultCallback& onResult, const FailureCallback&)
    {
        calls.push_back("subtract " + std::to_string(a) + " " + std::to_string(b));
        onResult(service::middleware::jsonParams(a - b));
    }
    void close(const ResultCallback& onResult, const FailureCallback&)
    {
        calls.push_back("close");
        onResult("[]");
    }
    void fail(const std::string& reason, const unsigned& code, const ResultCallback&, const FailureCallback& onFailure)
    {
        calls.push_back("fail " + reason);
        onFailure(hx::ErrorID(code));
    }
    void silent(const ResultCallback&, const FailureCallback&) { calls.push_back("silent"); }

    std::string label;
    std::vector<std::string> calls;
};

} // namespace test_support
