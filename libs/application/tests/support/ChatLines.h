#pragma once
// The chat lines of a chat as its readers see them: "sender: text" in the chat's order, and
// whether each wanted text ends one of them. Read on the chat's owner thread.

#include "domainmodel/chat/Chat.h"
#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/values/DomainEnumerations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> chatLines(const SmartPtr<application::dm::Chat>& chat)
{
    std::vector<std::string> lines;
    if (chat)
        for (const auto& entry : chat->getChatRecord())
            if (entry.second->postType == application::dm::CHAT)
                lines.push_back(entry.second->senderName + ": " + entry.second->text);
    return lines;
}

inline bool hasLines(const SmartPtr<application::dm::Chat>& chat, const std::vector<std::string>& texts)
{
    const std::vector<std::string> lines = chatLines(chat);
    return std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    });
}

} // namespace test_support
