#pragma once
// Fixture of the repository tests: the shared root and the user's data folder point into
// private folders for one test and are restored afterwards.

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test_support {

class RepositoryFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("MELKO_SHARED_ROOT", mShared.path().c_str(), 1);
        setenv("XDG_DATA_HOME", mUserData.path().c_str(), 1);
    }

    std::string shared() const { return mShared.path() + "/"; }
    std::string userData() const { return mUserData.path() + "/"; }

    TempFolder mShared;
    TempFolder mUserData;
    EnvGuard mSharedGuard{"MELKO_SHARED_ROOT"};
    EnvGuard mUserDataGuard{"XDG_DATA_HOME"};
};

} // namespace test_support
