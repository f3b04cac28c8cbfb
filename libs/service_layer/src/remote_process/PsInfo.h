#pragma once
// The record of one managed process: a process of the product's own executable that wraps a
// tool command and offers it through its IPC server. The managed process writes its record
// when its server listens and removes it when it ends; the process server lists the records
// to find, forward and end the processes. Records live in this user's own store "melko"
// (an INI file of mode 0600), one group per uid below "active_tools"; a listed record counts
// as running only while its pid runs the executable its "host" names. Each record keeps the
// random token that a client must present to the process's IPC server. Records order by uid,
// byte by byte. A plain value, used on one thread at a time.

#include "remote_process/PsFinishMode.h"
#include "transport/Url.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

class SettingsPersister;

namespace service {

class PsInfoNotifier;

// The mode named by the text: forEmpty for an empty text, unparsable for an unknown name.
PsFinishMode psFinishModeFrom(const std::string& text, PsFinishMode unparsable, PsFinishMode forEmpty);

struct PsInfo {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    using Store = boost::shared_ptr<SettingsPersister>;
    static constexpr const char* cGroup = "active_tools";

    std::string uid;
    int64_t pid = 0;
    PsFinishMode finish = ByRequest;
    std::string creator;
    Pairs custom;
    std::string path;
    std::string host;
    sl::Url local_url;
    std::string token;

    static PsInfo create(const std::string& uid);
    static PsInfo create(const std::string& uid, int64_t pid, const std::string& path, const std::string& host,
                         const sl::Url& local_url, PsFinishMode finish, const std::string& creator,
                         const Pairs& custom);
    static PsInfo createFrom(SettingsPersister& settings, const std::string& uid);
    // 128 bits from the OS random source as 32 lower-case hex digits.
    static std::string createToken();
    // This user's record store, its file made 0600.
    static Store openStore();

    std::string group() const;
    std::string entryPath(const std::string& key) const;
    void read(SettingsPersister& settings);
    void read(SettingsPersister& settings, const std::string& uid);
    // The eight keys, then the file is synchronised for the other processes.
    void write(SettingsPersister& settings) const;
    // The record's whole group, then the file is synchronised.
    void remove(SettingsPersister& settings) const;
    void writeAndNotify(SettingsPersister& settings, PsInfoNotifier& notifier) const;
    void removeAndNotify(SettingsPersister& settings, PsInfoNotifier& notifier) const;
    // The records as the store's file holds them now (not as this process last read it); as the
    // store last read them when the file cannot be copied or read whole.
    static std::set<PsInfo> findPsInfos(SettingsPersister& settings);

    // Whether pid runs the executable named by host (/proc/<pid>/exe against host's canonical
    // path), so a reused id of another program does not count.
    bool isRunning() const;
    bool runsWithinSystemOrCurrentSession() const { return true; }

    // The custom pairs as XML text and back; a text that does not read as such a list leaves
    // the pairs unchanged and answers false.
    static std::string customAsXml(const Pairs& custom);
    static bool customFromXml(const std::string& text, Pairs& custom);

    bool operator<(const PsInfo& other) const { return uid < other.uid; }
    bool operator==(const PsInfo& other) const;

private:
    // The records of the store as that store object reads them.
    static std::set<PsInfo> readPsInfos(SettingsPersister& settings);
};

} // namespace service
