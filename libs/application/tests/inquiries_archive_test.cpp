// The company's support-case archive: the stored form of an entry (the known bytes of "abc",
// Base64 over several lines), keys with "{TILDE}", a case written twice unchanged without a
// second transaction, replacement and removal, an empty archive, and entries that do not read
// (damaged, foreign, or inflating beyond 8 MiB) answered as null and left out of the lists
// with one log line each.
#include "domainmodel/inquiry/InquiriesArchive.h"

#include "domainmodel/inquiry/InquiryArchived.h"
#include "support/ArchivedCases.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace application::dm;
using test_support::archivedCase;

namespace {

std::vector<std::string> titlesOf(const std::vector<SmartPtr<InquiryArchived>>& archives)
{
    std::vector<std::string> titles;
    for (const SmartPtr<InquiryArchived>& archived : archives)
        titles.push_back(archived->descriptionTitle());
    return titles;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ArchiveValue, AbcHasTheKnownStoredFormAndSeveralLinesOfBase64ReadBack)
{
    EXPECT_EQ(ServerDO::compressedText("abc"), R"(["aAVLTEoGAAJNASc=\n"])");

    // Digits in no repeating order keep deflate from shrinking them to one line.
    std::string digits;
    for (unsigned n = 1; digits.size() < 400; n = n * 7919 % 10007)
        digits += std::to_string(n);
    const std::string stored = ServerDO::compressedText(digits);
    // 68 05 and the next byte's first two bits: "aA", then one of "UVWX".
    EXPECT_EQ(stored.compare(0, 4, "[\"aA"), 0) << "a zlib stream of window bits 14 starts 68 05";
    EXPECT_NE(std::string("UVWX").find(stored.at(4)), std::string::npos) << stored;
    EXPECT_GE(occurrences(stored, "\\n"), 3u) << stored;
    std::string text;
    ASSERT_TRUE(ServerDO::uncompressedText(stored, &text));
    EXPECT_EQ(text, digits);

    // Another writer's value may end its last line without a line feed.
    const std::string unended = stored.substr(0, stored.size() - 4) + "\"]";
    ASSERT_EQ(unended.compare(unended.size() - 2, 2, "\"]"), 0);
    text.clear();
    ASSERT_TRUE(ServerDO::uncompressedText(unended, &text)) << unended;
    EXPECT_EQ(text, digits);
    ASSERT_TRUE(ServerDO::uncompressedText(R"(["aAVLTEoGAAJNASc="])", &text));
    EXPECT_EQ(text, "abc");
}

// A value inflates into its text up to the limit itself; one beyond it, one with bytes after
// its stream's end, and one that is no stream leave the text as it was.
TEST(ArchiveValue, InflatesUpToTheLimitAndLeavesTheTextAsItWasOtherwise)
{
    const std::string full(ServerDO::cMaxUncompressedBytes, 'x');
    std::string text;
    ASSERT_TRUE(ServerDO::uncompressedText(ServerDO::compressedText(full), &text));
    EXPECT_EQ(text, full);

    struct Refused {
        const char* name;
        std::string value;
    };
    const std::vector<Refused> refused{
        {"one byte beyond the limit", ServerDO::compressedText(full + "x")},
        {"a byte after the stream's end", R"(["aAVLTEoGAAJNAScA\n"])"},
        {"Base64 of no zlib stream", R"(["bm90IHpsaWI=\n"])"},
        {"nothing", R"(["\n"])"},
    };
    for (const Refused& value : refused) {
        text = "before";
        EXPECT_FALSE(ServerDO::uncompressedText(value.value, &text)) << value.name;
        EXPECT_EQ(text, "before") << value.name;
    }
}

TEST(InquiriesArchive, KeepsOneEntryPerCaseUnderItsEscapedIdentity)
{
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    EXPECT_TRUE(archive->inquiryArchives().empty());
    EXPECT_TRUE(archive->archivedInquiryIdentities().empty());
    EXPECT_TRUE(archive->inquiryIdentities().empty());
    EXPECT_FALSE(archive->archivedInquiry(InquiryIdentity("Inquiry~c7")));

    const SmartPtr<InquiryArchived> printer = archivedCase("Inquiry~c7", "Printer");
    ASSERT_TRUE(printer);
    archive->syncInquiry(printer);
    archive->syncInquiry(archivedCase("Inquiry~a1", "Scanner"));
    EXPECT_EQ(archive->get(), (ServerDO::Keys{"Inquiry{TILDE}a1", "Inquiry{TILDE}c7"}));
    EXPECT_EQ(archive->inquiryIdentities(), (std::deque<Identity>{Identity("Inquiry~a1"), Identity("Inquiry~c7")}));
    EXPECT_EQ(archive->archivedInquiryIdentities(), archive->inquiryIdentities());
    EXPECT_EQ(titlesOf(archive->inquiryArchives()), (std::vector<std::string>{"Scanner", "Printer"}));

    const uint32_t transaction = archive->currentTransaction();
    archive->syncInquiry(archivedCase("Inquiry~c7", "Printer"));
    EXPECT_EQ(archive->currentTransaction(), transaction) << "an unchanged case writes nothing";
    const std::string stored = archive->values().at("Inquiry{TILDE}c7");
    archive->setExpiringKey("Inquiry{TILDE}c7", stored);
    const uint32_t expiring = archive->currentTransaction();
    archive->syncInquiry(archivedCase("Inquiry~c7", "Printer"));
    EXPECT_EQ(archive->currentTransaction(), expiring) << "an equal text keeps its lifecycle";
    EXPECT_EQ(archive->lifecycles().at("Inquiry{TILDE}c7"), ServerDO::cExpiring);
    archive->setPersistantKey("Inquiry{TILDE}c7", stored);

    archive->syncInquiry(archivedCase("Inquiry~c7", "Printer, 2nd floor"));
    EXPECT_EQ(archive->currentTransaction(), transaction + 1);
    EXPECT_EQ(archive->get().size(), 2u);
    const SmartPtr<InquiryArchived> first = archive->archivedInquiry(InquiryIdentity("Inquiry~c7"));
    const SmartPtr<InquiryArchived> second = archive->archivedInquiry(InquiryIdentity("Inquiry~c7"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get()) << "every call decodes anew";
    EXPECT_EQ(first->descriptionTitle(), "Printer, 2nd floor");
    EXPECT_EQ(first->customerCompanyName(), "Berg AG");
    EXPECT_EQ(first->inquiryId(), 42u);

    archive->removeInquiry(InquiryIdentity("Inquiry~c7"));
    EXPECT_EQ(archive->inquiryIdentities(), (std::deque<Identity>{Identity("Inquiry~a1")}));
    const uint32_t afterRemoval = archive->currentTransaction();
    archive->removeInquiry(InquiryIdentity("Inquiry~c7"));
    EXPECT_EQ(archive->currentTransaction(), afterRemoval) << "an absent entry changes nothing";
}

TEST(InquiriesArchive, EntriesThatDoNotReadAreNullAndLeftOutWithOneLogLineEach)
{
    std::string bomb(ServerDO::cMaxUncompressedBytes + 1, ' ');
    bomb.front() = '"';
    bomb.back() = '"';
    struct Bad {
        const char* name;
        std::string value;
    };
    const std::vector<Bad> bad{
        {"no JSON", "{not json"},
        {"no array of a string", "[42]"},
        {"Base64 of no zlib stream", R"(["bm90IHpsaWI=\n"])"},
        {"raw deflate without the zlib wrapper", R"(["S0xKBgA=\n"])"},
        {"a cut stream", R"(["aAVLTEo=\n"])"},
        {"foreign characters among the Base64", "[\"aAV\xC3\xA4LTE*oGAAJNASc=\\n\"]"},
        {"a readable value that is no record", ServerDO::compressedText("[\"abc\"]")},
        {"inflating beyond the limit", ServerDO::compressedText(bomb)},
    };
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    archive->syncInquiry(archivedCase("Inquiry~good", "Printer"));
    ServerDO::Values values;
    for (size_t n = 0; n < bad.size(); ++n)
        values["Inquiry{TILDE}bad" + std::to_string(n)] = bad[n].value;
    archive->combine(values, "1.0");

    for (size_t n = 0; n < bad.size(); ++n)
        EXPECT_FALSE(archive->archivedInquiry(InquiryIdentity("Inquiry~bad" + std::to_string(n)))) << bad[n].name;
    test_support::ConsoleLog log;
    EXPECT_EQ(titlesOf(archive->inquiryArchives()), (std::vector<std::string>{"Printer"}));
    const std::string written = log.stop();
    for (size_t n = 0; n < bad.size(); ++n)
        EXPECT_EQ(occurrences(written, "Inquiry{TILDE}bad" + std::to_string(n) + " does not read"), 1u)
            << bad[n].name << "\n"
            << written;
    EXPECT_EQ(archive->archivedInquiryIdentities(), (std::deque<Identity>{Identity("Inquiry~good")}));
    EXPECT_EQ(archive->inquiryIdentities().size(), bad.size() + 1) << "listing decodes nothing";
}

} // namespace
