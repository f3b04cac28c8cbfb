#pragma once
// The supporter's "send-file" step: one file of the supporter's computer goes into the
// customer's file-transfer folder. The customer's computer runs an SFTP server for as long as
// he takes part in the session and publishes its server-side address, login, password and host
// key, and the folder it offers for his desktop, which is his default file-transfer folder. The
// supporter's SFTP client puts the file there through the server connection. The customer is
// not asked: his SFTP server takes what the supporter sends.
//
// Reports, on the thread that sent the file, "file-sent NAME BYTES" once it is stored (BYTES as
// many as were read of the file while it was sent), or
// "file-failed NAME ERROR" (hx_FileDoesNotExists for a path that is no readable file,
// sl_NotConnectedToServer while the customer publishes no server, else the client's failure).

#include "StepReport.h"
#include "delegate/CallBack.h"
#include "ftp/SFTP_ClientService.h"
#include "smart_ptr/SmartPtr.h"

#include <functional>
#include <string>

namespace scripted_supporter {

class FileSending : public hx::delegate::CallBack {
public:
    // Where the customer's SFTP server takes files: its address with the SSH login, password
    // and host key, and the folder as that server names it.
    struct Target {
        sl::Url_w_SSH_Auth server;
        std::string folder;
    };
    // Asked at each sending: the customer publishes his server only while he is in the session.
    using FindTarget = std::function<Target()>;

    FileSending(const SmartPtr<service::SFTP_ClientService>& client, const FindTarget& findTarget,
                const StepReport& report);
    ~FileSending() override;

    void send(const std::string& path);

private:
    void tell(std::string line);

    SmartPtr<service::SFTP_ClientService> mClient;
    FindTarget mFindTarget;
    StepReport mReport;
};

} // namespace scripted_supporter
