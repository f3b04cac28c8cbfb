#pragma once
// A server record of one client for tests, made through its repository and waited for.

#include "support/ObjectClient.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The record of type T under the name: created with an empty lock code, or found. Null, with
// a test failure, when the repository answers an error.
template <class T> SmartPtr<T> recordOf(ObjectClient& client, const std::string& name, bool create)
{
    auto answer = client.answer();
    client.run([&] {
        if (create)
            client.repository().create<T>(name, std::string(), client.onSuccess(answer), client.onFailure(answer));
        else
            client.repository().find(T::type(), name, client.onSuccess(answer), client.onFailure(answer));
    });
    EXPECT_TRUE(client.answered(answer));
    EXPECT_TRUE(answer->object) << answer->error;
    return SmartPtr<T>(dynamic_cast<T*>(answer->object.get()));
}

} // namespace test_support
