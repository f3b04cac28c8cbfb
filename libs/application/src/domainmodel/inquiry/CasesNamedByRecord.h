#pragma once
// The support cases one record names, followed key by key: after a change of the record only
// the keys it changed are read again, as long as the record still remembers them, so that a
// change of one case among thousands costs a few look-ups rather than a walk over the whole
// record. A key names at most one case; a damaged record may name a case under several keys,
// and the case stays named until the last of them goes. Owner thread of the record only.

#include "domainmodel/values/Identity.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace application::dm {

class ServerDO;

class CasesNamedByRecord {
public:
    // The case one key names with its value, or none.
    using Rule = boost::function<std::optional<Identity>(const std::string& key, const std::string& value)>;
    // Each named case with the number of keys naming it, in identity order.
    using Cases = std::map<Identity, unsigned>;

    CasesNamedByRecord() = default;
    explicit CasesNamedByRecord(const Rule& rule) : mRule(rule) {}

    // Catches up with the record and adds to *changed every case that came or went; after a
    // whole reading, which a new record or a forgotten change calls for, every case named
    // before or after.
    void follow(const ServerDO& record, std::set<Identity>* changed);
    // The next follow reads the record whole.
    void forget() { mRecord = nullptr; }

    bool names(const Identity& inquiry) const { return mKeysOfCase.count(inquiry) != 0; }
    const Cases& cases() const { return mKeysOfCase; }

private:
    void readWhole(const ServerDO& record, std::set<Identity>* changed);
    void readKey(const ServerDO& record, const std::string& key, std::set<Identity>* changed);
    void unname(const std::string& key, std::set<Identity>* changed);

    Rule mRule;
    const ServerDO* mRecord = nullptr;
    uint64_t mRevision = 0;
    std::map<std::string, Identity> mCaseOfKey;
    Cases mKeysOfCase;
};

} // namespace application::dm
