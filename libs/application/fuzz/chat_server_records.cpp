// The server records of a chat as other clients write them. The first input byte picks the
// record, the rest is what the store holds:
//   0  a key of the chat record on the server (the first line) and its value (the rest),
//      beside one valid posting: the record always has the valid posting's entry (another
//      key may read as the same entry and replace its posting), holds no null posting and no
//      entry that a key of other than two parts could give;
//   1  the "post" value of the current posting: the latest posting is null or one that,
//      posted again, reads back to the same text;
//   2  the published record of a billing-time meter: its version (the first line) and its
//      value (the rest), read by a meter that holds a count: the count stays a whole
//      number of seconds of at least 0, and the record the meter writes then holds only
//      finite numbers and reads back to the same count and state.
// Whatever was read shows its display texts.
#include "domainmodel/chat/ChatRecordOnServer.h"
#include "domainmodel/chat/CurrentPosting.h"
#include "domainmodel/session/Taxameter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using application::dm::ChatRecord;
using application::dm::ChatRecordOnServer;
using application::dm::CurrentPosting;
using application::dm::DateTime;
using application::dm::Posting;
using application::dm::ServerDO;
using application::dm::Taxameter;

// A posting's stored text reads back to itself.
void expectStableText(const SmartPtr<Posting>& posting)
{
    const std::string once = ServerDO::valueText(posting);
    SmartPtr<Posting> again;
    if (!ServerDO::readValue(once, &again) || !again || ServerDO::valueText(again) != once)
        std::abort();
    posting->postingText();
}

SmartPtr<Posting> validPosting()
{
    SmartPtr<Posting> posting(new Posting);
    posting->postType = application::dm::CHAT;
    posting->senderName = "Anna~B";
    posting->time = DateTime(1709629507, 42);
    posting->tokens = {"-1"};
    posting->text = "Hallo";
    posting->senderIdentity = "LoggedOnUser~anna";
    return posting;
}

void readChatRecord(const std::string& input)
{
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string key = input.substr(0, end);
    const std::string value = input.substr(std::min(end + 1, input.size()));

    const SmartPtr<Posting> valid = validPosting();
    const std::string validKey = ChatRecordOnServer::keyOf(*valid);
    SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer);
    record->combine({{validKey, ServerDO::valueText(valid)}, {key, value}}, "");

    const ChatRecord& read = record->getRecord();
    const ChatRecord::key_type validEntry(valid->time, valid->senderName);
    if (!read.count(validEntry))
        std::abort();
    if (read.size() > (ServerDO::splitKey(key).size() == 2 ? 2u : 1u))
        std::abort();
    for (const auto& entry : read) {
        if (!entry.second)
            std::abort();
        expectStableText(entry.second);
    }
}

void readCurrentPosting(const std::string& value)
{
    SmartPtr<CurrentPosting> current(new CurrentPosting);
    current->combine({{"post", value}}, "");
    const SmartPtr<Posting> latest = current->lastPost();
    if (!latest)
        return;
    expectStableText(latest);
    SmartPtr<CurrentPosting> next(new CurrentPosting);
    next->post(latest);
    const SmartPtr<Posting> again = next->lastPost();
    if (!again || ServerDO::valueText(again) != ServerDO::valueText(latest))
        std::abort();
}

void readTaxameter(const std::string& input)
{
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string version = input.substr(0, end);
    const std::string value = input.substr(std::min(end + 1, input.size()));

    SmartPtr<Taxameter> meter(new Taxameter);
    meter->setElapsedSeconds(9.25);
    meter->set(2);
    meter->fromJsonString(value, version);
    if (meter->elapsedSeconds() < 0)
        std::abort();
    const std::string written = meter->asJsonString();
    if (written.find("NaN") != std::string::npos || written.find("Infinity") != std::string::npos)
        std::abort();
    SmartPtr<Taxameter> reader(new Taxameter);
    reader->fromJsonString(written, meter->getVersion());
    if (reader->elapsedSeconds() != meter->elapsedSeconds() || reader->state() != meter->state())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
    case 0:
        readChatRecord(rest);
        break;
    case 1:
        readCurrentPosting(rest);
        break;
    case 2:
        readTaxameter(rest);
        break;
    default:
        break;
    }
    return 0;
}
