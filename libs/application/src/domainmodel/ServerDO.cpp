#include "domainmodel/ServerDO.h"

#include "deflate/CompressState.h"
#include "domainmodel/chat/Posting.h"
#include "mem/Base64.h"
#include "mem/MemoryAtomList.h"
#include "service/DO_Repository.h"
#include "threading/Posting.h"

#include <zlib.h>

#include <algorithm>

namespace application::dm {

namespace {

const std::string cTilde = "~";
const std::string cEscapedTilde = "{TILDE}";

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Without blanks, CR, LF and tabs at both ends, however they mix.
std::string trimmed(const std::string& part)
{
    const char* const blanks = " \r\n\t";
    const size_t first = part.find_first_not_of(blanks);
    return first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of(blanks) - first + 1);
}

// The Base64 text of a compressed value as this program writes it, an array of one string
// with nothing to unescape but line feeds, taken without a JSON parser (a third of the time of
// reading the value). False for any other text, which then goes through the parser.
bool plainBase64Value(const std::string& value, std::string* base64)
{
    if (value.size() < 4 || value.compare(0, 2, "[\"") != 0 || value.compare(value.size() - 2, 2, "\"]") != 0)
        return false;
    const size_t end = value.size() - 2;
    base64->reserve(end);
    // The text between two line feeds goes over in one piece: a character at a time took as
    // long as the Base64 decoding itself.
    size_t line = 2;
    for (size_t at = 2; at < end; ++at) {
        const unsigned char c = static_cast<unsigned char>(value[at]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"')
            continue;
        if (c != '\\' || at + 1 >= end || value[at + 1] != 'n')
            return false;
        base64->append(value, line, at - line);
        ++at; // a line feed, which Base64 skips anyway
        line = at + 1;
    }
    base64->append(value, line, end - line);
    return true;
}

// The stream's bytes inflated straight into the text, which grows as they come: inflating
// block by block and copying the blocks into the text after cost a third more than zlib
// alone. False for a damaged stream, one that inflates beyond the limit, and bytes after its
// end (the text then as it was); a stream that ends without its end marker counts, as the
// sender's flushes leave it.
bool inflatedInto(const std::string& packed, size_t limit, std::string* inflated)
{
    hx::CompressState& inflater = *hx::CompressStateSingleton::get();
    if (inflater.initializeDecompressionStates(hx::CompressState::kWindowBits) != Z_OK)
        return false;
    z_stream* z = inflater.stream();
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z->avail_in = static_cast<uInt>(packed.size());
    std::string made;
    size_t produced = 0;
    for (;;) {
        // One byte beyond the limit tells a text that is too long from one that just fits.
        if (produced == made.size())
            made.resize(std::min(limit + 1, std::max({size_t(4096), 4 * packed.size(), 2 * produced})));
        z->next_out = reinterpret_cast<Bytef*>(made.data() + produced);
        z->avail_out = static_cast<uInt>(made.size() - produced);
        const int result = inflate(z, Z_SYNC_FLUSH);
        produced = made.size() - z->avail_out;
        if (produced > limit || (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END))
            return false;
        if (result == Z_STREAM_END || (z->avail_in == 0 && z->avail_out > 0)) {
            if (z->avail_in != 0)
                return false;
            made.resize(produced);
            inflated->swap(made);
            return true;
        }
    }
}

} // namespace

std::string escape(const std::string& part)
{
    return replaceAll(part, cTilde, cEscapedTilde);
}

ServerDO::~ServerDO()
{
    disconnect_all();
}

void ServerDO::onCreationDone()
{
    DomainObjectTraits<3>::onCreationDone();
}

void ServerDO::onShutdownBegin()
{
    DomainObjectTraits<3>::onShutdownBegin();
}

// Writing -----------------------------------------------------------------------------------

void ServerDO::setKey(const std::string& key, const std::string& value)
{
    auto found = mValues.find(key);
    if (found != mValues.end() && found->second == value)
        return;
    mPendingSet.insert(key);
    mPendingErase.erase(key);
    mValues[key] = value;
    ++mValuesRevision;
    rememberChanged(key);
    countTransaction();
}

void ServerDO::setLifecycle(const std::string& key, KeyProperty property)
{
    auto found = mLifecycles.find(key);
    if (found == mLifecycles.end()) {
        mLifecycles[key] = property;
        if (property == cExpiring)
            mLifecycleChanged.insert(key);
    } else if (found->second == property) {
        return;
    } else {
        found->second = property;
        mLifecycleChanged.insert(key);
    }
    notifyChange();
}

void ServerDO::setPersistantKey(const std::string& key, const std::string& value)
{
    setKey(key, value);
    setLifecycle(key, cPersistent);
}

void ServerDO::setExpiringKey(const std::string& key, const std::string& value)
{
    setKey(key, value);
    setLifecycle(key, cExpiring);
}

void ServerDO::setPersistantKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object)
{
    setPersistantKey(key, object->getAddr());
}

void ServerDO::setExpiringKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object)
{
    setExpiringKey(key, object->getAddr());
}

void ServerDO::setPersistantValues(const Values& values)
{
    for (const auto& [key, value] : values)
        setPersistantKey(key, value);
}

void ServerDO::eraseKey(const std::string& key)
{
    auto lifecycle = mLifecycles.find(key);
    if (lifecycle != mLifecycles.end()) {
        const bool expiring = lifecycle->second == cExpiring;
        mLifecycles.erase(lifecycle);
        if (expiring && mLifecycleChanged.insert(key).second)
            countTransaction();
    }
    const bool pending = mPendingSet.erase(key) != 0;
    const bool valued = mValues.erase(key) != 0;
    if (valued) {
        ++mValuesRevision;
        rememberChanged(key);
    }
    if (pending || valued) {
        mPendingErase.insert(key);
        countTransaction();
    }
}

void ServerDO::combine(const Values& serverValues, const std::string&)
{
    const Values before = mValues;
    mValues = serverValues;
    for (const std::string& key : mPendingSet) {
        auto local = before.find(key);
        if (local != before.end())
            mValues[key] = local->second;
    }
    for (const std::string& key : mPendingErase)
        mValues.erase(key);
    for (auto lifecycle = mLifecycles.begin(); lifecycle != mLifecycles.end();)
        lifecycle = mValues.count(lifecycle->first) ? std::next(lifecycle) : mLifecycles.erase(lifecycle);
    if (mValues != before) {
        ++mValuesRevision;
        rememberMergedChanges(before);
        notifyChange();
    }
}

void ServerDO::rememberChanged(const std::string& key)
{
    mChangedKeys.emplace_back(mValuesRevision, key);
    while (mChangedKeys.size() > cRememberedKeys) {
        // A revision is forgotten with all its keys, or a reader would miss some of them.
        mRememberedSince = mChangedKeys.front().first;
        while (!mChangedKeys.empty() && mChangedKeys.front().first == mRememberedSince)
            mChangedKeys.pop_front();
    }
}

void ServerDO::rememberMergedChanges(const Values& before)
{
    // Both maps in key order, so one walk finds every key that came, went or changed.
    std::vector<std::string> changed;
    auto old = before.begin();
    auto now = mValues.begin();
    while ((old != before.end() || now != mValues.end()) && changed.size() <= cRememberedKeys) {
        if (now == mValues.end() || (old != before.end() && old->first < now->first)) {
            changed.push_back((old++)->first);
        } else if (old == before.end() || now->first < old->first) {
            changed.push_back((now++)->first);
        } else {
            if (old->second != now->second)
                changed.push_back(now->first);
            ++old;
            ++now;
        }
    }
    if (changed.size() > cRememberedKeys) {
        mChangedKeys.clear();
        mRememberedSince = mValuesRevision;
        return;
    }
    for (const std::string& key : changed)
        rememberChanged(key);
}

bool ServerDO::keysChangedSince(uint64_t since, std::set<std::string>* keys) const
{
    if (since < mRememberedSince || since > mValuesRevision)
        return false;
    for (auto note = mChangedKeys.rbegin(); note != mChangedKeys.rend() && note->first > since; ++note)
        keys->insert(note->second);
    return true;
}

void ServerDO::incrementKey(const std::string& key, int delta, const boost::function<void(int)>& success,
                            const boost::function<void(hx::ErrorID)>& failure)
{
    if (objectRepository()) {
        objectRepository()->incrementOnServer(Identity(getIdentity()), key, delta, success, failure);
        return;
    }
    hx::threading::post2current(hx::delegate::makeFunctorBox([failure] {
        if (failure)
            failure(hx::sl_NotConnectedToServer);
    }));
}

void ServerDO::countTransaction()
{
    ++mTransaction;
    notifyChange();
}

// Reading -----------------------------------------------------------------------------------

ServerDO::Keys ServerDO::get() const
{
    Keys keys;
    for (const auto& value : mValues)
        keys.push_back(value.first);
    return keys;
}

std::string ServerDO::get(const std::string& key) const
{
    return get(key, std::string());
}

std::string ServerDO::get(const std::string& key, const std::string& fallback) const
{
    auto found = mValues.find(key);
    return found == mValues.end() ? fallback : found->second;
}

bool ServerDO::has_w_pattern(const std::string& pattern) const
{
    for (const auto& value : mValues)
        if (hx::basic_service::EqualsWildcard(value.first, pattern))
            return true;
    return false;
}

std::string ServerDO::get_w_pattern(const std::string& pattern) const
{
    for (const auto& value : mValues)
        if (hx::basic_service::EqualsWildcard(value.first, pattern))
            return value.second;
    return std::string();
}

ServerDO::Values ServerDO::getPersistantValues() const
{
    Values persistent;
    for (const auto& [key, value] : mValues) {
        auto lifecycle = mLifecycles.find(key);
        if (lifecycle == mLifecycles.end() || lifecycle->second == cPersistent)
            persistent[key] = value;
    }
    return persistent;
}

std::string ServerDO::compressedText(const std::string& text)
{
    hx::mem::MemoryAtomList bytes;
    bytes.write(text);
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->WriteBinary(bytes);
    return message->asCompactString();
}

bool ServerDO::uncompressedText(const std::string& value, std::string* text)
{
    // Read by hand rather than as the message's binary element, whose limit is far larger.
    try {
        std::string base64;
        if (!plainBase64Value(value, &base64)) {
            SmartPtr<sl::JsonMessage> outer(new sl::JsonMessage);
            outer->reset(value);
            outer->ReadString(base64);
        }
        const std::string packed = hx::mem::Base64::decodeText(base64);
        return !packed.empty() && inflatedInto(packed, cMaxUncompressedBytes, text);
    } catch (const std::exception&) {
        return false;
    }
}

template <> SmartPtr<Posting> ServerDO::getAsValue<Posting>(const std::string& key) const
{
    auto found = mValues.find(key);
    SmartPtr<Posting> posting;
    if (found != mValues.end())
        readValue(found->second, &posting);
    return posting;
}

// Keys --------------------------------------------------------------------------------------

std::string ServerDO::unescape(const std::string& key)
{
    return replaceAll(key, cEscapedTilde, cTilde);
}

std::string ServerDO::createKey(const std::string& a)
{
    return escape(a);
}

std::string ServerDO::createKey(const std::string& a, const std::string& b)
{
    return escape(a) + cTilde + escape(b);
}

std::string ServerDO::createKey(const std::string& a, const std::string& b, const std::string& c)
{
    return createKey(a, b) + cTilde + escape(c);
}

ServerDO::Keys ServerDO::splitKey(const std::string& key)
{
    Keys parts;
    size_t start = 0;
    for (;;) {
        const size_t tilde = key.find('~', start);
        const std::string part = key.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start);
        parts.push_back(unescape(trimmed(part)));
        if (tilde == std::string::npos)
            return parts;
        start = tilde + 1;
    }
}

std::string ServerDO::partFromKey(const std::string& key, unsigned index)
{
    const Keys parts = splitKey(key);
    return index < parts.size() ? parts[index] : std::string();
}

// Push support ------------------------------------------------------------------------------

void ServerDO::appendPendingTransactions(Values* values, Keys* erasedKeys, Keys* lifecycleKeys) const
{
    for (const std::string& key : mPendingSet)
        values->emplace(key, get(key));
    erasedKeys->insert(erasedKeys->end(), mPendingErase.begin(), mPendingErase.end());
    lifecycleKeys->insert(lifecycleKeys->end(), mLifecycleChanged.begin(), mLifecycleChanged.end());
}

void ServerDO::appendExpiringKeyValues(Values* values, Keys* keys) const
{
    for (const auto& [key, property] : mLifecycles)
        if (property == cExpiring) {
            values->emplace(key, get(key));
            keys->push_back(key);
        }
}

void ServerDO::clearTransactions(unsigned number)
{
    if (number != currentTransaction())
        return;
    mPendingSet.clear();
    mPendingErase.clear();
    mLifecycleChanged.clear();
}

void ServerDO::setSyncState(SyncState state)
{
    if (state == mSyncState)
        return;
    mSyncState = state;
    notifyChange();
}

} // namespace application::dm
