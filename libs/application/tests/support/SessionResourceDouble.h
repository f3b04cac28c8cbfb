#pragma once
// An OS-session resource for tests: it records every remote function it runs with its
// arguments and answers each with a set JSON text (or with nothing, when silent). Its privileges, session, feature addresses
// and process URLs are its published state, so a follower in another client sees them. Lives
// on the thread of the repository that made it.

#include "domainmodel/resource/WindowsSessionResource.h"
#include "presentation/Message.h"

#include <string>
#include <vector>

namespace test_support {

class SessionResourceDouble : public application::dm::WindowsSessionResource {
public:
    using LocalAndServerUrl = application::dm::LocalAndServerUrl;

    void serialize(sl::Message& message) const override
    {
        message.WriteBool(system);
        message.WriteSignedInt(session);
        for (const LocalAndServerUrl* url : {&clipboard, &sharing, &control, &pointer})
            url->serialize(message);
        sftp.serialize(message);
        message.WriteUnsignedInt(uint32_t(processes.size()));
        for (const application::dm::PsUrl& ps : processes) {
            message.WriteString(ps.psUid());
            ps.local().serialize(message);
            ps.remote().serialize(message);
        }
    }
    void deserialize(sl::Message& message) override
    {
        int32_t id = 0;
        uint32_t count = 0;
        message.ReadBool(system);
        message.ReadSignedInt(id);
        session = hx::threading::LOGON_SESSION_ID(id);
        for (LocalAndServerUrl* url : {&clipboard, &sharing, &control, &pointer})
            url->deserialize(message);
        sftp.deserialize(message);
        message.ReadUnsignedInt(count);
        processes.clear();
        for (uint32_t i = 0; i < count; ++i) {
            std::string uid;
            application::dm::Url local, remote;
            message.ReadString(uid);
            local.deserialize(message);
            remote.deserialize(message);
            processes.emplace_back(uid, local, remote);
        }
    }

    void runAs(const application::dm::ExecutableOptions& options, const unsigned int& waitTime,
               const ResultCallback& success, const FailureCallback& failure) override
    {
        answer("runAs " + options.executable + " " + options.commandLine + " " +
                   std::to_string(options.consoleSession) + " " + std::to_string(waitTime),
               success, failure);
    }
    void runAsAttached(const application::dm::ExecutableOptionsEx& options, const application::dm::AttachOptions& attach,
                       const ResultCallback& success, const FailureCallback& failure) override
    {
        std::string pairs;
        for (const auto& pair : attach.custom)
            pairs += " " + pair.first + "=" + pair.second;
        answer("runAsAttached " + options.executable + " " + std::to_string(options.consoleSession) + " " +
                   attach.companyId + " " + std::to_string(attach.finish) + pairs,
               success, failure);
    }
    void reboot(const std::string& text, const unsigned int& number, const ResultCallback& success,
                const FailureCallback& failure) override
    {
        answer("reboot " + text + " " + std::to_string(number), success, failure);
    }
    void logoff(const ResultCallback& success, const FailureCallback& failure) override
    {
        answer("logoff", success, failure);
    }
    void ctrlAltDel(const ResultCallback& success, const FailureCallback& failure) override
    {
        answer("ctrlAltDel", success, failure);
    }
    void enableTLX_afterReboot(const ResultCallback& success, const FailureCallback& failure) override
    {
        answer("enableTLX_afterReboot", success, failure);
    }
    void enableTLX_forConsole(const ResultCallback& success, const FailureCallback& failure) override
    {
        answer("enableTLX_forConsole", success, failure);
    }

    LocalAndServerUrl systemClipboardUrl() const override { return clipboard; }
    LocalAndServerUrl appSharingUrl() const override { return sharing; }
    LocalAndServerUrl remoteControlUrl() const override { return control; }
    LocalAndServerUrl pointerMouseUrl() const override { return pointer; }
    application::dm::Url_w_SSH_Auth sftpServerUrl() const override { return sftp; }
    bool hasSystemPrivileges() const override { return system; }
    hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override { return session; }
    application::dm::PsUrls processUrls() const override { return processes; }

    bool system = false;
    hx::threading::LOGON_SESSION_ID session = hx::threading::SessionId1;
    LocalAndServerUrl clipboard, sharing, control, pointer;
    application::dm::Url_w_SSH_Auth sftp;
    application::dm::PsUrls processes;
    // The answer of every function; a failure code instead when set; none at all when silent.
    std::string reply = "[]";
    hx::ErrorID refusal = hx::ErrorID(0);
    bool silent = false;
    std::vector<std::string> calls;

private:
    void answer(const std::string& call, const ResultCallback& success, const FailureCallback& failure)
    {
        calls.push_back(call);
        if (silent)
            return;
        if (refusal)
            failure(refusal);
        else
            success(reply);
    }
};

} // namespace test_support
