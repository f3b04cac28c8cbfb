#include "e2e/ConnectionServerAccess.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace test_support {

rapidjson::Document readDocument(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

rapidjson::Document commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return readDocument(output);
}

// The $MELKO_TEST_SERVER document.
rapidjson::Document serverInfo()
{
    const char* path = std::getenv("MELKO_TEST_SERVER");
    std::ifstream file(path ? path : "");
    std::stringstream text;
    text << file.rdbuf();
    return readDocument(text.str());
}

// One request on the control socket; the answer document.
rapidjson::Document control(const std::string& request)
{
    const rapidjson::Document info = serverInfo();
    if (!info.IsObject() || !info.HasMember("control") || !info["control"].IsString())
        return readDocument("");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", info["control"].GetString());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = request + "\n";
        ::send(fd, line.data(), line.size(), 0);
        char buffer[65536];
        while (answer.find('\n') == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return readDocument(answer);
}

bool serveArchive(const std::string& name, const ArchiveEntries& entries,
                  const std::string& comment, const std::string& maker, const std::vector<std::string>& executable)
{
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> request(text);
    request.StartObject();
    const std::pair<const char*, std::string> fields[] = {
        {"op", "update_archive"}, {"name", name}, {"comment", comment}, {"maker", maker}};
    for (const auto& [key, value] : fields) {
        request.Key(key);
        request.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    request.Key("files");
    request.StartObject();
    for (const auto& [entry, content] : entries) {
        request.Key(entry.c_str(), static_cast<rapidjson::SizeType>(entry.size()));
        request.String(content.c_str(), static_cast<rapidjson::SizeType>(content.size()));
    }
    request.EndObject();
    request.Key("executable");
    request.StartArray();
    for (const std::string& entry : executable)
        request.String(entry.c_str(), static_cast<rapidjson::SizeType>(entry.size()));
    request.EndArray();
    request.EndObject();
    const rapidjson::Document made = control(text.GetString());
    return made.IsObject() && made.HasMember("ok") && made["ok"].IsBool() && made["ok"].GetBool();
}

std::vector<const rapidjson::Value*> loggedEntries(const rapidjson::Document& answer, const std::string& event)
{
    std::vector<const rapidjson::Value*> entries;
    if (!answer.HasMember("calls"))
        return entries;
    for (const auto& entry : answer["calls"].GetArray())
        if (entry.HasMember("event") && event == entry["event"].GetString())
            entries.push_back(&entry);
    return entries;
}

std::vector<std::string> logged(const std::string& event)
{
    const rapidjson::Document answer = control(R"({"op":"calls","component":"jsonrpc"})");
    std::vector<std::string> texts;
    for (const rapidjson::Value* entry : loggedEntries(answer, event))
        texts.push_back((*entry)["text"].GetString());
    return texts;
}

bool frontRequested(const std::string& pathEnd)
{
    const rapidjson::Document answer = control(R"({"op":"calls","component":"front"})");
    for (const rapidjson::Value* entry : loggedEntries(answer, "request")) {
        const std::string path = (*entry)["path"].GetString();
        if (path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
            return true;
    }
    return false;
}

void fault(const std::string& name, bool on)
{
    control(R"({"op":"fault","name":")" + name + R"(","on":)" + (on ? "true" : "false") + "}");
}

// Outside the server there is no document: the forward is then not ready, so that a fixture
// holding one can still skip its case.
ServerDynamicForward::ServerDynamicForward()
{
    const rapidjson::Document info = serverInfo();
    if (!info.IsObject() || !info.HasMember("components") || !info["components"].IsObject() ||
        !info["components"].HasMember("sshd"))
        return;
    const auto& sshd = info["components"]["sshd"];
    const std::string host = sshd["host"].GetString();
    writeFile(mFolder / "known_hosts", "[" + host + "]:" + std::to_string(sshd["port"].GetInt()) + " " +
                                                          sshd["host_key"].GetString() + "\n");
    port = freeLoopbackPort();
    // ssh splits the option's value at blanks into several files, unless it is quoted.
    mSsh = std::make_unique<PeerProcess>(std::vector<std::string>{
        "ssh", "-N", "-D", "127.0.0.1:" + std::to_string(port), "-p", std::to_string(sshd["port"].GetInt()), "-i",
        sshd["client_key"].GetString(), "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
        "UserKnownHostsFile=\"" + (mFolder / "known_hosts") + "\"", "-o", "StrictHostKeyChecking=yes", "-o",
        "ExitOnForwardFailure=yes", "-l", sshd["user"].GetString(), host});
    ready = mSsh->started() && acceptsConnections(port);
}

bool freshServer()
{
    if (!std::getenv("MELKO_TEST_SERVER"))
        return false;
    control(R"({"op":"clear_calls"})");
    control(R"({"op":"jsonrpc_forget_names"})");
    return true;
}

} // namespace test_support
