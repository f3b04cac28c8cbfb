#include "process/IPC_Addresses.h"

#include "io/SettingsPersister.h"
#include "io/unix/OwnFolders.h"
#include "threading/LoginSessions.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace service {

namespace {

std::string endpointNameIn(quvenal::PrivilegeOfProcess privilege, unsigned int session)
{
    std::ostringstream name;
    name << privilege;
    const std::string application = QCoreApplication::applicationName().toUtf8().toStdString();
    std::vector<char> key(511);
    std::snprintf(key.data(), key.size(), "priv_%s_session_%u_app_%s", name.str().c_str(), session, application.c_str());
    return std::string(key.data());
}

} // namespace

// The single-instance guard grants a right per login session, so a user logged in on two
// displays has a rightful instance in each: each publishes under its own session's key, and a
// second start hands over to the instance of its own session, not to the one that published
// last. An unknown session keeps the key 0, as one lock is kept for all such processes too.
std::string endpointNameFrom(quvenal::PrivilegeOfProcess privilege)
{
    const hx::threading::LOGON_SESSION_ID login = hx::threading::translateSession(hx::threading::CurrentSessionId);
    const unsigned int session =
        privilege == quvenal::STARTED_AS_SERVICE || login < 0 ? 0u : static_cast<unsigned int>(login);
    return endpointNameIn(privilege, session);
}

std::string IPC_Addresses::folder()
{
    std::string why;
    const std::string runtime = hx::io::OwnFolders::runtime(why);
    if (runtime.empty())
        return runtime;
    return hx::io::OwnFolders::make(runtime, {"melko-ipc"}, hx::io::OwnFolders::cOpenToOthers, why);
}

std::string IPC_Addresses::socketPathOf(long processId)
{
    const std::string own = folder();
    return own.empty() ? own : own + "/ipc-" + std::to_string(processId) + ".sock";
}

bool IPC_Addresses::isInsideFolder(const std::string& path)
{
    const std::string own = folder();
    if (own.empty() || path.size() <= own.size() + 1 || path.compare(0, own.size() + 1, own + "/") != 0)
        return false;
    const std::string name = path.substr(own.size() + 1);
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

std::string IPC_Addresses::published(const std::string& key)
{
    const std::string text = SettingsPersister::createUserSettingsInRegistry()->valueAsString(key, std::string());
    return text == cWithdrawn ? std::string() : text;
}

// Earlier versions published every instance under the key of session 0, so after an update the
// instance started before it is found there alone until it restarts. An instance of this version
// in another login session never writes that key (it writes its own session's), so it is not
// reached this way; the own session's key, the newer form, wins once it holds an address.
std::string IPC_Addresses::publishedFor(quvenal::PrivilegeOfProcess privilege)
{
    const std::string ownKey = endpointNameFrom(privilege);
    const std::string address = published(ownKey);
    const std::string earlierKey = endpointNameIn(privilege, 0);
    return address.empty() && ownKey != earlierKey ? published(earlierKey) : address;
}

namespace {

void writeAddress(const std::string& key, const std::string& address)
{
    const SettingsPersister::Ptr store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue(key, QString::fromStdString(address.empty() ? std::string(IPC_Addresses::cWithdrawn) : address));
    store->sync();
}

// The background writes in their order. The thread runs only while writes wait, so none is
// left to end with the process; the queue lives as long as the process (never destroyed), so a
// thread finishing its last write meanwhile never finds it gone.
class BackgroundWrites {
public:
    static BackgroundWrites& instance()
    {
        static BackgroundWrites* const writes = new BackgroundWrites;
        return *writes;
    }

    void add(const std::string& key, const std::string& address)
    {
        std::unique_lock<std::mutex> hold(mLock);
        mWaiting.emplace_back(key, address);
        if (!mWriting) {
            mWriting = true;
            try {
                std::thread([this] { writeAll(); }).detach();
            } catch (const std::system_error&) {
                // No thread for them (a process or address-space limit): the caller writes.
                hold.unlock();
                writeAll();
            }
        }
    }

    void await()
    {
        std::unique_lock<std::mutex> hold(mLock);
        mDone.wait(hold, [this] { return !mWriting; });
    }

private:
    void writeAll()
    {
        std::unique_lock<std::mutex> hold(mLock);
        while (!mWaiting.empty()) {
            const std::pair<std::string, std::string> next = std::move(mWaiting.front());
            mWaiting.pop_front();
            hold.unlock();
            writeAddress(next.first, next.second);
            hold.lock();
        }
        mWriting = false;
        mDone.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mDone;
    std::deque<std::pair<std::string, std::string>> mWaiting;
    bool mWriting = false;
};

} // namespace

void IPC_Addresses::publish(const std::string& key, const std::string& address)
{
    awaitBackgroundWrites();
    writeAddress(key, address);
}

void IPC_Addresses::withdraw(const std::string& key, const std::string& address)
{
    awaitBackgroundWrites();
    if (published(key) == address)
        writeAddress(key, std::string());
}

void IPC_Addresses::publishInBackground(const std::string& key, const std::string& address)
{
    BackgroundWrites::instance().add(key, address);
}

void IPC_Addresses::awaitBackgroundWrites()
{
    BackgroundWrites::instance().await();
}

} // namespace service
