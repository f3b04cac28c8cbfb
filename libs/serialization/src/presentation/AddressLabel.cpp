#include "presentation/AddressLabel.h"

#include "presentation/LabelBitArrayPool.h"
#include "presentation/SerializationContext.h"
#include "tools/StringTokenizer.h"

#include <atomic>
#include <ostream>
#include <vector>

namespace sl {

const char* const gPrivateForbiddenInAddr = "&|<>\\";
const char* const gPublicForbiddenInAddr = "&|<>\\/";

namespace {

int32_t excludedFor(AddressLabel::ADRESS_MODIFIER modifier)
{
    return modifier == AddressLabel::EXCLUDE_CALLER_CHANNEL ? SerializationContext::GetCallerChannel()
                                                            : AddressLabel::cNoChannel;
}

bool holdsAnyOf(const std::string& text, const char* characters)
{
    return text.find_first_of(characters) != std::string::npos;
}

} // namespace

AddressLabel::AddressLabel(ConnectorBehaviour filter) : mChannelFilter(filter) {}

AddressLabel::AddressLabel(int32_t destination) : mSingleDestination(destination) {}

AddressLabel::AddressLabel(int32_t destination, ConnectorBehaviour filter)
    : mSingleDestination(destination), mChannelFilter(filter)
{
}

AddressLabel::AddressLabel(ADRESS_MODIFIER modifier) : mExcludedChannel(excludedFor(modifier)) {}

AddressLabel::AddressLabel(const hx::StatBitArray& channels, unsigned row)
{
    takeRow(channels, row);
}

AddressLabel::AddressLabel(const hx::StatBitArray& channels, ConnectorBehaviour filter) : mChannelFilter(filter)
{
    takeRow(channels, 0);
}

AddressLabel::AddressLabel(const hx::StatBitArray& channels, ADRESS_MODIFIER modifier, unsigned row)
    : mExcludedChannel(excludedFor(modifier))
{
    takeRow(channels, row);
}

AddressLabel::AddressLabel(const std::string& path, const std::string& method, bool isStatic)
    : mPath(path), mMethod(method), mIsStatic(isStatic), mSingleDestination(cAllChannels)
{
}

AddressLabel::AddressLabel(ConnectorBehaviour filter, const std::string& path, const std::string& method,
                           bool isStatic)
    : mPath(path), mMethod(method), mIsStatic(isStatic), mSingleDestination(cAllChannels), mChannelFilter(filter)
{
}

AddressLabel::AddressLabel(int32_t destination, const std::string& path, const std::string& method, bool isStatic)
    : mPath(path), mMethod(method), mIsStatic(isStatic), mSingleDestination(destination)
{
}

AddressLabel::AddressLabel(int32_t destination, const std::string& path)
    : mPath(path), mSingleDestination(destination)
{
}

AddressLabel::AddressLabel(const AddressLabel& other)
    : mRoleFlags(other.mRoleFlags), mPath(other.mPath), mMethod(other.mMethod), mIsStatic(other.mIsStatic)
{
    copyDestinations(other);
}

AddressLabel& AddressLabel::operator=(const AddressLabel& other)
{
    if (this == &other)
        return *this;
    mRoleFlags = other.mRoleFlags;
    mTransportProperties = other.mTransportProperties;
    mPath = other.mPath;
    mMethod = other.mMethod;
    mIsStatic = other.mIsStatic;
    clearMultiCastAddress();
    copyDestinations(other);
    return *this;
}

AddressLabel::~AddressLabel()
{
    ReleaseBitArray(mMultiCast);
}

void AddressLabel::copyDestinations(const AddressLabel& other)
{
    mSingleDestination = other.mSingleDestination;
    mExcludedChannel = other.mExcludedChannel;
    mChannelFilter = other.mChannelFilter;
    if (other.mMultiCast)
        takeRow(*other.mMultiCast, 0);
}

void AddressLabel::takeRow(const hx::StatBitArray& channels, unsigned row)
{
    mMultiCast = AllocBitArray(static_cast<unsigned>(channels.width()));
    if (row < static_cast<unsigned>(channels.height()))
        mMultiCast->AssignUnion(0, channels.grid(), static_cast<int32_t>(row), 1);
}

void AddressLabel::init(const hx::StatBitArray& channels, unsigned row)
{
    mRoleFlags = BROADCAST;
    mIsStatic = false;
    mSingleDestination = cNoChannel;
    mExcludedChannel = cNoChannel;
    mChannelFilter = ALL_CONNECTORS;
    setMultiCastAddress(channels, row);
}

void AddressLabel::setMultiCastAddress(const hx::StatBitArray& channels, unsigned row)
{
    clearMultiCastAddress();
    takeRow(channels, row);
}

void AddressLabel::clearMultiCastAddress()
{
    ReleaseBitArray(mMultiCast);
    mMultiCast = nullptr;
}

bool AddressLabel::IsDestination(int32_t channel) const
{
    if (mSingleDestination == cAllChannels)
        return true;
    if (channel == mExcludedChannel)
        return false;
    if (channel == mSingleDestination)
        return true;
    if (!mMultiCast || static_cast<uint32_t>(channel) >= static_cast<uint32_t>(mMultiCast->width()) ||
        mMultiCast->height() == 0)
        return false;
    return mMultiCast->IsSet(channel, 0);
}

int32_t AddressLabel::GetSingleCastAddress() const
{
    return mSingleDestination == mExcludedChannel ? cNoChannel : mSingleDestination;
}

hx::StatBitArray* AddressLabel::GetMultiCastAddress() const
{
    if (mMultiCast && mExcludedChannel >= 0 && mExcludedChannel < mMultiCast->width() && mMultiCast->height() > 0)
        mMultiCast->Reset(mExcludedChannel, 0);
    return mMultiCast;
}

unsigned AddressLabel::CreateTransactionId()
{
    static std::atomic<uint32_t> counter{0};
    return NextTransactionId(counter);
}

unsigned AddressLabel::NextTransactionId(std::atomic<uint32_t>& counter)
{
    uint32_t id = counter.fetch_add(1) + 1;
    if (id == 0xFFFFFFFFu)
        id = counter.fetch_add(1) + 1;
    return id;
}

unsigned AddressLabel::CreateTransactionIdBlock(unsigned n)
{
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(n);
}

void AddressLabel::SplitPath(std::string& directory, std::string& name, const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        directory.clear();
        name = path;
        return;
    }
    directory = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
}

std::string AddressLabel::MergePath(const std::string& directory, const std::string& name)
{
    return directory + name;
}

std::string AddressLabel::FlipPath(const std::string& path)
{
    std::vector<std::string> elements;
    for (hx::StringTokenizer tokens(path, "/"); tokens.hasTokensLeft();)
        elements.push_back(tokens.next());
    std::string flipped;
    for (auto element = elements.rbegin(); element != elements.rend(); ++element)
        flipped += *element + "/";
    return flipped;
}

// Walks down as the recursive definition would, one marker at a time: every round ends with
// a shorter path, and a peer's long path costs no stack depth.
std::string AddressLabel::NormalizePath(const std::string& path, const std::string& marker)
{
    if (path.empty())
        return std::string();
    std::string current = path;
    std::string mark = marker;
    for (;;) {
        const size_t at = current.find(mark);
        if (at == std::string::npos)
            return std::string();
        std::string head = current.substr(0, at);
        const std::string tail = current.substr(at + mark.size());
        if (head.empty() || tail.empty())
            return current;
        hx::StringTokenizer tokens(tail, "/");
        if (!tokens.hasTokensLeft())
            return current;
        const std::string segment = tokens.next() + "/";
        const size_t repeated = head.find(segment);
        if (repeated == std::string::npos || repeated != head.size() - segment.size())
            return current;
        if (tokens.hasTokensLeft())
            head += tokens.GetTail() + "/";
        current = head;
        mark = segment;
    }
}

std::string AddressLabel::CutPrefixPathSegment(const std::string& prefix, const std::string& path)
{
    if (path.empty() || path.find('/') == std::string::npos || path.compare(0, prefix.size(), prefix) != 0)
        return path;
    return path.substr(prefix.size());
}

std::string AddressLabel::CutPrefixPathSegment(const std::string& path)
{
    const size_t slash = path.find('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AddressLabel::GetFirstPathSegment(const std::string& path)
{
    const size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

size_t AddressLabel::FindSegments(const std::string& path, const std::string& segments, size_t from)
{
    if (segments.empty())
        return std::string::npos;
    for (size_t at = path.find(segments, from); at != std::string::npos; at = path.find(segments, at + 1)) {
        if (at == 0 || path[at - 1] == '/')
            return at;
    }
    return std::string::npos;
}

bool AddressLabel::EndsWithSegments(const std::string& path, const std::string& segments)
{
    if (segments.empty())
        return true;
    if (path.size() < segments.size())
        return false;
    const size_t start = path.size() - segments.size();
    return path.compare(start, segments.size(), segments) == 0 && (start == 0 || path[start - 1] == '/');
}

bool AddressLabel::IsValidLocation(const std::string& location)
{
    if (location.empty())
        return true;
    return !holdsAnyOf(location, gPrivateForbiddenInAddr) && location.back() == '/';
}

bool AddressLabel::IsValidPath(const std::string& path)
{
    return !holdsAnyOf(path, gPrivateForbiddenInAddr);
}

bool AddressLabel::IsValidName(const std::string& name)
{
    return !name.empty() && !holdsAnyOf(name, gPublicForbiddenInAddr);
}

std::ostream& operator<<(std::ostream& out, const AddressLabel& label)
{
    const hx::StatBitArray* channels = label.GetMultiCastAddress();
    if (channels && channels->count() > 0)
        out << "0x" << std::hex << channels->grid().word(0, 0) << std::dec;
    else
        out << "single dest.: " << label.GetSingleCastAddress();
    out << ", excluded: " << label.mExcludedChannel << (label.mIsStatic ? ", static " : ", ") << label.mPath
        << "::" << label.mMethod;
    return out;
}

} // namespace sl
