// Qt network errors as system error codes: the table, both fallbacks, and the job type names.
#include "clipboard/CopyClipboard.h"
#include "middleware/common/NetworkErrorMapping.h"

#include <gtest/gtest.h>

using service::getMelkoErrorId;

TEST(NetworkErrorMappingTest, TableAndFallbacks)
{
    struct Case {
        int qtError;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},           {1, 100202},      {2, 100200},      {3, 100245},      {4, 100001},      {5, 100540},
        {6, 100202},      {7, 100202},      {99, 100563},     {101, 100202},    {102, 100201},    {103, 100245},
        {104, 100001},    {105, 100211},    {199, 100111},    {201, 100560},    {202, 100560},    {203, 100239},
        {204, 100211},    {205, 2},         {299, 100244},    {301, 100244},    {302, 1},         {399, 100244},
        // Not in the table: network side below 400, everything from 400 up.
        {8, 100563},      {9, 100563},      {206, 100563},    {207, 100563},    {401, 100562},    {402, 100562},
        {403, 100562},    {499, 100562},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getMelkoErrorId(static_cast<QNetworkReply::NetworkError>(c.qtError)), c.expected) << c.qtError;
    EXPECT_EQ(service::gQt2ErrorIdMap.size(), 24u);
}

TEST(JobTest, TypeNames)
{
    EXPECT_EQ(service::Job::cFileTransfer, "CopyFile");
    EXPECT_EQ(service::Job::cDirectoryTransfer, "CopyDirectory");
    EXPECT_EQ(service::Job::cClipboardTransfer, "CopyClipboard");
    // The names belong to the one job class: the clipboard copy is a job of its own kind.
    const SmartPtr<service::CopyClipboard> copy(new service::CopyClipboard());
    EXPECT_EQ(copy->name(), service::Job::cClipboardTransfer);
}
