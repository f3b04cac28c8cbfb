#pragma once
// A session log writer below a private base folder, for the fuzz targets that hand it postings
// and index texts from outside. Without chats it follows nothing: the target files postings
// itself on its own thread.
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/Session.h"
#include "FuzzFolder.h"

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <sstream>
#include <string>

class FuzzedSession : public application::dm::Session {
public:
    void serialize(sl::Message&) const override {}
    application::dm::SessionNameIdentity sessionNameIdentity() const override { return std::string("12345678"); }
    application::dm::DateTime creationTime() const override { return application::dm::DateTime(1425291072, 0); }
};

// The base folder, made once per process and removed with all it holds when the process ends.
inline const std::string& fuzzBaseFolder()
{
    static const FuzzFolder folder("melko-fuzz-log");
    if (folder.path().empty())
        std::abort();
    return folder.path();
}

struct SessionLogRig {
    SessionLogRig()
    {
        using namespace application::dm;
        paths = boost::make_shared<LogPaths>(fuzzBaseFolder(), SmartPtr<Session>(new FuzzedSession));
        paths->createLogDirectory();
        writer = new ChatToFileService;
        writer->set(paths);
        writer->set(ChatToFileService::Chats());
        writer->set(SmartPtr<Session>(new FuzzedSession));
        writer->set(OwnerOfInquiryDescription::createByRegisteredSupporter("S", "s", {}));
        writer->onCreationDone();
    }
    ~SessionLogRig() { writer->onShutdownBegin(); }

    std::string printedLog() const
    {
        std::ostringstream out;
        writer->logDocument().print(out, true);
        return out.str();
    }

    boost::shared_ptr<application::dm::LogPaths> paths;
    SmartPtr<application::dm::ChatToFileService> writer;
};
