#pragma once
// The process's main thread as the application has it, for a test program whose objects post
// work there: a call queue drained by Qt's loop. Include it last: the Qt headers define
// keywords that other headers use as names.

#include "private/MelkoApplicationBase.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_support {

class MainThreadEnvironment : public testing::Environment {
public:
    explicit MainThreadEnvironment(const std::string& name) : mName(name) {}

    void SetUp() override
    {
        mArgv[0] = mName.data();
        mApp = std::make_unique<QCoreApplication>(mArgc, mArgv);
        mBase = std::make_unique<hx::MelkoApplicationBase>(mName);
    }
    void TearDown() override
    {
        mBase.reset();
        mApp.reset();
    }

private:
    std::string mName;
    // Qt keeps both for the application's life.
    int mArgc = 1;
    char* mArgv[2] = {nullptr, nullptr};
    std::unique_ptr<QCoreApplication> mApp;
    std::unique_ptr<hx::MelkoApplicationBase> mBase;
};

} // namespace test_support
