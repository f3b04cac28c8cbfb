#include "remote_process/ProcessOptions.h"

#include "presentation/ZozXmlValue.h"

#include <gtest/gtest.h>

#include <sstream>

using service::remote_process::ProcessOptions;

TEST(ProcessOptionsRecordTest, ListsTenMembersInOrder)
{
    const sl::TypeInfo* record = ProcessOptions::getStaticTypeInfo();
    std::ostringstream names;
    for (const auto* property : record->GetProperties())
        names << property->GetName() << " ";
    EXPECT_EQ(names.str(), "mOptions_mConsoleSession mOptions_mExecutable mOptions_mCommandLine mOptions_mDesktop "
                           "mOptions_mWorkingDir mOptions_mUser mOptions_mDomain mOptions_mPassword "
                           "mOptions_mElevationType mOptions_mApplicationFlags ");
    EXPECT_EQ(record->GetXmlName(), "ProcessOptions");
}

TEST(ProcessOptionsRecordTest, DefaultRecordKeepsItsDefaultsThroughXml)
{
    std::string text;
    sl::asZozXml(ProcessOptions())->textPart().peek(text);
    ProcessOptions read(hx::threading::ProcessOptions("/bin/x", "y", 7, hx::threading::SessionId3, "d", "w", "u",
                                                      "dom", "p", 5, 0, 0, 0));
    ASSERT_TRUE(sl::asNative(read, text.c_str(), nullptr, 0, SmartPtr<sl::TypeRepository>()));
    EXPECT_EQ(read.mOptions.mDesktop, "WinSta0\\Default");
    EXPECT_EQ(read.mOptions.mConsoleSession, hx::threading::CurrentSessionId);
    EXPECT_EQ(read.mOptions.mElevationType, 1);
    EXPECT_EQ(read.mOptions.mApplicationFlags, 1);
    EXPECT_EQ(read.mOptions.mExecutable, "");
    EXPECT_EQ(read.mOptions.mPassword, "");
}

TEST(ProcessOptionsRecordTest, TextOfAnotherTypeIsNotRead)
{
    ProcessOptions read;
    read.mOptions.mUser = "kept";
    EXPECT_FALSE(sl::asNative(read, "<Msg><Val val=\"1\"/></Msg>", nullptr, 0, SmartPtr<sl::TypeRepository>()));
    EXPECT_FALSE(sl::asNative(read, "", nullptr, 0, SmartPtr<sl::TypeRepository>()));
    EXPECT_FALSE(sl::asNative(read, nullptr, nullptr, 0, SmartPtr<sl::TypeRepository>()));
    EXPECT_EQ(read.mOptions.mUser, "kept");
}
