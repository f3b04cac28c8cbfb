#include "service/private/ExecuteService.h"

#include "threading/Posting.h"

#include <algorithm>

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

namespace {

bool isFourPartVersion(const std::string& piece)
{
    int parts = 0;
    size_t start = 0;
    while (start <= piece.size()) {
        const size_t end = std::min(piece.find('.', start), piece.size());
        if (end == start || piece.find_first_not_of("0123456789", start) < end)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

} // namespace

std::string ExecuteService::versionFolderOf(const std::string& programPath)
{
    std::string found;
    size_t start = 0;
    const std::string folder = folderOf(programPath);
    while (start < folder.size()) {
        const size_t end = std::min(folder.find('/', start), folder.size());
        const std::string piece = folder.substr(start, end - start);
        if (isFourPartVersion(piece))
            found = piece;
        start = end + 1;
    }
    return found;
}

std::string ExecuteService::folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecuteService::runAsFolder(const std::string& program, const std::string& startPath)
{
    std::string folder = folderOf(startPath.empty() ? program : startPath);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void ExecuteService::postAnswer(const Done& success, const Failed& failure, hx::ErrorID code)
{
    const auto answer = [success, failure, code] {
        if (code != hx::NoError && failure)
            failure(code);
        else if (code == hx::NoError && success)
            success();
    };
    if (!hx::threading::post2current(hx::delegate::makeFunctorBox(answer)))
        answer();
}

void ExecuteService::terminateProcess(long, const Done& success, const Failed& failure)
{
    postAnswer(success, failure, hx::hx_AccessDenied);
}

bool ExecuteService::exitCodeOf(long, int*)
{
    return false;
}

hx::ErrorID ExecuteService::restartMyself()
{
    return hx::melko_NotImplemented;
}

void ExecuteService::obtainRootRightsAfterRebootForConsoleSession(const Done& success, const Failed& failure)
{
    postAnswer(success, failure, hx::melko_NotImplemented);
}

void ExecuteService::disableObtainRootRightsAfterReboot(const Done& success, const Failed& failure)
{
    postAnswer(success, failure, hx::melko_NotImplemented);
}

void ExecuteService::obtainRootRightsForSession(hx::threading::LOGON_SESSION_ID, const Done& success,
                                                const Failed& failure)
{
    postAnswer(success, failure, hx::melko_NotImplemented);
}

void ExecuteService::obtainRootRightsForConsoleSession(const Done& success, const Failed& failure)
{
    postAnswer(success, failure, hx::melko_NotImplemented);
}

void ExecuteService::obtainRootRightsForAllSessions(const Done& success, const Failed& failure)
{
    postAnswer(success, failure, hx::melko_NotImplemented);
}

void ExecuteService::stopObtainRootRights(const Done& success, const Failed& failure)
{
    postAnswer(success, failure, hx::melko_NotImplemented);
}

} // namespace service
