// The support case's description record: staging compares with the record's value, a push
// writes the staged text once as a persistent key with one transaction and one announcement,
// readers see the record and never the staged text, and creation takes the loaded value.
#include "domainmodel/inquiry/InquiryDescription.h"

#include "support/Worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using application::dm::InquiryDescription;
using application::dm::ServerDO;

namespace {

struct Announcements : hx::delegate::CallBack {
    void count() { ++heard; }
    int heard = 0;
};

class InquiryDescriptionRecord : public ::testing::Test {
protected:
    InquiryDescriptionRecord()
    {
        worker.run([&] {
            record = new InquiryDescription;
            record->getChangeEvent().connect(&announcements, &Announcements::count);
        });
    }
    ~InquiryDescriptionRecord() override
    {
        worker.run([&] {
            record->getChangeEvent().disconnect(&announcements);
            record.reset();
        });
    }
    // The record as loaded from the server.
    void loaded(const ServerDO::Values& values)
    {
        worker.run([&] { record->combine(values, "1.0"); });
        worker.run([&] { announcements.heard = 0; });
    }
    struct Outcome {
        std::string value;
        bool hasKey;
        uint32_t transactions;
        int heard;
        bool operator==(const Outcome& o) const
        {
            return value == o.value && hasKey == o.hasKey && transactions == o.transactions && heard == o.heard;
        }
    };
    // What the step left in the record, the transactions it counted and the announcements
    // that followed.
    Outcome after(const std::function<void(InquiryDescription&)>& step)
    {
        uint32_t before = 0;
        worker.run([&] {
            announcements.heard = 0;
            before = record->currentTransaction();
            step(*record);
        });
        Outcome outcome;
        worker.run([&] {
            outcome = {record->description(), record->get().size() == 1, record->currentTransaction() - before,
                       announcements.heard};
        });
        return outcome;
    }

    test_support::Worker worker{"description"};
    Announcements announcements;
    SmartPtr<InquiryDescription> record;
};

void push(InquiryDescription& d, const std::string& text)
{
    d.description(text);
    d.updateContentToServerIfChanged();
}

TEST_F(InquiryDescriptionRecord, APushWritesAChangedTextOnceAndNothingElse)
{
    struct Step {
        const char* name;
        std::function<void(InquiryDescription&)> step;
        Outcome outcome;
    };
    for (const Step& s : {
             Step{"an empty text on a record without the key", [](InquiryDescription& d) { push(d, ""); }, {"", false, 0, 0}},
             Step{"a new text", [](InquiryDescription& d) { push(d, "Drucker ~ \"druckt\" nicht\n"); },
                  {"Drucker ~ \"druckt\" nicht\n", true, 1, 1}},
             Step{"a second push", [](InquiryDescription& d) { d.updateContentToServerIfChanged(); },
                  {"Drucker ~ \"druckt\" nicht\n", true, 0, 0}},
             Step{"the same text", [](InquiryDescription& d) { push(d, "Drucker ~ \"druckt\" nicht\n"); },
                  {"Drucker ~ \"druckt\" nicht\n", true, 0, 0}},
             Step{"staged only", [](InquiryDescription& d) { d.description("neu"); },
                  {"Drucker ~ \"druckt\" nicht\n", true, 0, 0}},
             Step{"then pushed", [](InquiryDescription& d) { d.updateContentToServerIfChanged(); }, {"neu", true, 1, 1}},
             Step{"an empty text over a text", [](InquiryDescription& d) { push(d, ""); }, {"", true, 1, 1}},
         })
        EXPECT_EQ(after(s.step), s.outcome) << s.name;
    worker.run([&] {
        EXPECT_EQ(record->get("Description"), "");
        EXPECT_EQ(record->lifecycles().at("Description"), ServerDO::cPersistent);
    });
}

TEST_F(InquiryDescriptionRecord, CreationTakesTheLoadedValueAndPushesNothing)
{
    loaded({{"Description", "vom Server"}});
    EXPECT_EQ(after([](InquiryDescription& d) { d.onCreationDone(); }), (Outcome{"vom Server", true, 0, 0}));
    // A text the server merges in later is read at once; staging compares with it.
    loaded({{"Description", "geändert"}});
    EXPECT_EQ(after([](InquiryDescription& d) { push(d, "geändert"); }), (Outcome{"geändert", true, 0, 0}));
    worker.run([&] {
        EXPECT_EQ(record->getType(), "InquiryDescription");
        EXPECT_EQ(record->getVersion(), "1.0");
    });
}

} // namespace
