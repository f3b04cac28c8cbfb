// The Qt GUI application of the program (offscreen, as the test runner sets it): the
// supporter's clipboard is its clipboard. Made before the server connections adopt the main
// thread, which then drains its call queue in Qt's loop.
#include "private/MelkoApplicationBase.h"
#include "support/QtSanitizerHooks.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        mApp = std::make_unique<QGuiApplication>(mArgc, mArgv);
        mBase = std::make_unique<hx::MelkoApplicationBase>("supporter_steps");
    }
    void TearDown() override
    {
        mBase.reset();
        mApp.reset();
    }

private:
    // Qt keeps both for the application's life.
    int mArgc = 1;
    char mName[16] = "supporter_steps";
    char* mArgv[2] = {mName, nullptr};
    std::unique_ptr<QGuiApplication> mApp;
    std::unique_ptr<hx::MelkoApplicationBase> mBase;
};

const testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
