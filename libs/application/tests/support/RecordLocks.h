#pragma once
// Whether a record of the test server's key-value store is held by its lock code: another
// client tries to write it under a code of its own.

#include "support/ObjectClient.h"

#include <memory>
#include <string>
#include <utility>

namespace test_support {

// True when another lock code may write the record; written through the other client.
inline bool writableByOthers(ObjectClient& other, const std::string& key)
{
    const auto result = std::make_shared<std::pair<bool, hx::ErrorID>>();
    other.run([&] {
        other.kv->combine_w_lockCode(key, "intruder", {{"x", "1"}}, [result] { *result = {true, hx::NoError}; },
                                     [result](hx::ErrorID error) { *result = {true, error}; });
    });
    EXPECT_TRUE(other.eventually([&] { return result->first; }));
    return result->second == hx::NoError;
}

} // namespace test_support
