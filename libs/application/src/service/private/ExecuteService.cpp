#include "service/private/ExecuteService.h"

namespace service {

bool ExecuteService::isLogonUser(const SystemAccount& account)
{
    return account.user.empty() || account.user == hx::threading::cLOGON_USER;
}

std::vector<std::string> ExecuteService::wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace service
