#pragma once
// The base of every server object: a domain object that mirrors one record of the server's
// key-value store, a flat map of key texts to value texts (JSON as a rule) named by the
// object's identity. Keys are expiring (gone when the writing client logs off) or persistent.
// Local changes count transactions and stay pending (set, erased, lifecycle changed) until a
// push of them is acknowledged, so that server updates merged in by combine never overwrite
// them. The observer of the record pushes and merges; owner thread only, no locks.

#include "ErrorID.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/DomainObject.h"
#include "presentation/JsonMessage.h"
#include "Reflection.h"
#include "tools/Wildcard.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace application::dm {

// Every "~" of a key part written "{TILDE}".
std::string escape(const std::string& part);

class ServerDO : public DomainObjectTraits<3>, public hx::delegate::CallBack {
public:
    // 0 expiring, 1 persistent.
    using KeyProperty = uint32_t;
    static constexpr KeyProperty cExpiring = 0;
    static constexpr KeyProperty cPersistent = 1;
    // Flags: 1 the record exists on the server, 2 subscribed and current.
    using SyncState = uint32_t;
    static constexpr SyncState cOnServer = 1;
    static constexpr SyncState cCurrent = 2;
    using Values = std::map<std::string, std::string>;
    using Keys = std::deque<std::string>;

    ~ServerDO() override;

    void onCreationDone() override;
    void onShutdownBegin() override;
    // The object overloads store the object's address text.
    virtual void setPersistantKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object);
    virtual void setPersistantKey(const std::string& key, const std::string& value);
    virtual void setExpiringKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object);
    virtual void setExpiringKey(const std::string& key, const std::string& value);
    virtual void eraseKey(const std::string& key);
    // Merges the record as the store sent it (without its "$" keys); pending local changes win.
    virtual void combine(const Values& serverValues, const std::string& version);
    virtual bool subscribingServerChanges() const { return true; }
    virtual uint32_t currentTransaction() const { return mTransaction; }

    void setKey(const std::string& key, const std::string& value);
    void setKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object) { setKey(key, object->getAddr()); }
    void setLifecycle(const std::string& key, KeyProperty property);
    void setPersistantValues(const Values& values);
    template <class T> void setPersistantKeyAsValue(const std::string& key, const T& value)
    {
        setPersistantKey(key, valueText(value));
    }
    template <class T> void setPersistantKeyAsCompressedValue(const std::string& key, const T& value);
    // The store increments the number under key; the local value is not touched.
    void incrementKey(const std::string& key, int delta, const boost::function<void(int)>& success,
                      const boost::function<void(hx::ErrorID)>& failure);

    Keys get() const;
    std::string get(const std::string& key) const;
    std::string get(const std::string& key, const std::string& fallback) const;
    bool has_w_pattern(const std::string& pattern) const;
    std::string get_w_pattern(const std::string& pattern) const;
    Values getPersistantValues() const;
    // Every key with its value, in key order, without copying them.
    const Values& values() const { return mValues; }
    // Changes whenever a value is set, erased or merged in, so that a reader can tell that
    // values() is still what it read before.
    uint64_t valuesRevision() const { return mValuesRevision; }
    // Adds to *keys the keys set, erased or merged in after the revision since, so that a
    // reader following a large record reads only what changed. False, *keys untouched, when
    // the record no longer remembers that far back: the reader then reads values() whole.
    bool keysChangedSince(uint64_t since, std::set<std::string>* keys) const;
    // A value that is absent or does not read leaves *out as it was.
    template <class T> T& getAsValue(T* out, const std::string& key) const;
    template <class T> T& getAsValue(T* out, const std::string& key, const T& fallback) const;
    template <class T> SmartPtr<T> getAsValue(const std::string& key) const;
    template <class T> std::vector<SmartPtr<T>> getAsValues(const std::string& pattern) const;
    // Owned by the caller; null when absent or unreadable.
    template <class T> T* getAsUncompressedValue(const std::string& key) const;

    static std::string unescape(const std::string& key);
    static std::string createKey(const std::string& a);
    static std::string createKey(const std::string& a, const std::string& b);
    static std::string createKey(const std::string& a, const std::string& b, const std::string& c);
    static Keys splitKey(const std::string& key);
    // Part index of splitKey(key); "" past the last part.
    static std::string partFromKey(const std::string& key, unsigned index);

    bool changesNotYetSent() const { return mPushedTransaction != currentTransaction(); }
    // Every local change has been pushed and the store has answered the push that carried it
    // (the pending keys stay until that answer arrives).
    bool writesAnswered() const
    {
        return !changesNotYetSent() && mPendingSet.empty() && mPendingErase.empty() && mLifecycleChanged.empty();
    }
    // The store's answer to a push of this record's changes, told by the record's observer:
    // 0 once the push is acknowledged (its keys no longer pending), else the code of a push
    // that failed or could not be sent. A record that waits for its writes overrides it.
    virtual void onPushAnswered(hx::ErrorID) {}
    void appendPendingTransactions(Values* values, Keys* erasedKeys, Keys* lifecycleKeys) const;
    void appendExpiringKeyValues(Values* values, Keys* keys) const;
    void clearTransactions(unsigned number);
    uint32_t pushedTransaction() const { return mPushedTransaction; }
    void setPushedTransaction(uint32_t number) { mPushedTransaction = number; }
    SyncState syncState() const { return mSyncState; }
    void addState(SyncState flags) { setSyncState(mSyncState | flags); }
    void removeState(SyncState flags) { setSyncState(mSyncState & ~flags); }
    void setSyncState(SyncState state);

    const std::set<std::string>& pendingSetKeys() const { return mPendingSet; }
    const std::set<std::string>& pendingEraseKeys() const { return mPendingErase; }
    const std::set<std::string>& lifecycleChangedKeys() const { return mLifecycleChanged; }
    const std::map<std::string, KeyProperty>& lifecycles() const { return mLifecycles; }

    // The compact JSON text of a value as the store keeps it.
    template <class T> static std::string valueText(const T& value)
    {
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        sl::RpcProperty<T>::serialize(*message, const_cast<T*>(&value));
        return message->asCompactString();
    }
    // Reads text into *out; false, *out untouched, when it does not read.
    template <class T> static bool readValue(const std::string& text, T* out);
    // Reads text into *out, which may be partly read when it does not; for values that cannot
    // be copied.
    template <class T> static bool readInPlace(const std::string& text, T* out);
    static std::string compressedText(const std::string& text);
    // Compressed values come from any client of the company, so one that inflates beyond this
    // reads as no value rather than claiming memory without bound.
    static constexpr size_t cMaxUncompressedBytes = 8u << 20;
    // The inflated text of a compressed value; false when it is not one, or inflates beyond
    // cMaxUncompressedBytes.
    static bool uncompressedText(const std::string& value, std::string* text);

private:
    void countTransaction();
    // Notes that key changed with the current revision, forgetting the oldest notes beyond
    // cRememberedKeys.
    void rememberChanged(const std::string& key);
    void rememberMergedChanges(const Values& before);

    // Enough for the changes between two turns of a reader; a merge that changes more keys
    // makes every reader read the record whole.
    static constexpr size_t cRememberedKeys = 32;

    std::set<std::string> mPendingSet;
    std::set<std::string> mPendingErase;
    std::set<std::string> mLifecycleChanged;
    std::map<std::string, KeyProperty> mLifecycles;
    Values mValues;
    uint64_t mValuesRevision = 0;
    // The keys changed after revision mRememberedSince, each with the revision it made.
    std::deque<std::pair<uint64_t, std::string>> mChangedKeys;
    uint64_t mRememberedSince = 0;
    uint32_t mTransaction = 0;
    uint32_t mPushedTransaction = 0;
    SyncState mSyncState = 0;
};

// A server object read once and not followed.
class NotSubscribingServerDO : public ServerDO {
public:
    bool subscribingServerChanges() const override { return false; }
};

template <class T> bool ServerDO::readInPlace(const std::string& text, T* out)
{
    try {
        SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
        message->reset(text);
        sl::RpcProperty<T>::deserialize(out, *message);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template <class T> bool ServerDO::readValue(const std::string& text, T* out)
{
    T value;
    if (!readInPlace(text, &value))
        return false;
    *out = value;
    return true;
}

template <class T> void ServerDO::setPersistantKeyAsCompressedValue(const std::string& key, const T& value)
{
    // An equal text is left as it stands, with the lifecycle its writer gave it: rewriting it
    // would send a transaction that changes nothing a reader sees.
    const std::string text = compressedText(valueText(value));
    const auto stored = mValues.find(key);
    if (stored == mValues.end() || stored->second != text)
        setPersistantKey(key, text);
}

template <class T> T& ServerDO::getAsValue(T* out, const std::string& key) const
{
    auto found = mValues.find(key);
    if (found != mValues.end())
        readValue(found->second, out);
    return *out;
}

template <class T> T& ServerDO::getAsValue(T* out, const std::string& key, const T& fallback) const
{
    if (!mValues.count(key))
        *out = fallback;
    return getAsValue(out, key);
}

template <class T> SmartPtr<T> ServerDO::getAsValue(const std::string& key) const
{
    auto found = mValues.find(key);
    if (found == mValues.end())
        return SmartPtr<T>();
    SmartPtr<T> value(new T);
    readValue(found->second, value.get());
    return value;
}

class Posting;

// A stored posting reads itself, and one written as the null reference reads as null: null
// also when the key is absent or its value is no posting.
template <> SmartPtr<Posting> ServerDO::getAsValue<Posting>(const std::string& key) const;

template <class T> std::vector<SmartPtr<T>> ServerDO::getAsValues(const std::string& pattern) const
{
    std::vector<SmartPtr<T>> values;
    for (const auto& [key, text] : mValues)
        if (hx::basic_service::EqualsWildcard(key, pattern)) {
            SmartPtr<T> value(new T);
            readValue(text, value.get());
            values.push_back(value);
        }
    return values;
}

template <class T> T* ServerDO::getAsUncompressedValue(const std::string& key) const
{
    auto found = mValues.find(key);
    std::string text;
    if (found == mValues.end() || !uncompressedText(found->second, &text))
        return nullptr;
    T* value = new T;
    if (readInPlace(text, value))
        return value;
    delete value;
    return nullptr;
}

} // namespace application::dm
