// Call addresses: the forms a label is made in, which channels it names, how copies treat the
// borrowed channel set, the text form, transaction ids and the object-path functions.
#include "presentation/AddressLabel.h"
#include "presentation/LabelBitArrayPool.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

using sl::AddressLabel;

namespace {

// The bits land in one row of a width by rows array, and the other rows stay empty. Channels must
// be below width, so the default of 32 holds 0 to 31.
hx::StatBitArray channelSet(std::initializer_list<int> channels, int width = 32, int rows = 1, int row = 0)
{
    hx::StatBitArray set(hx::Point(width, rows));
    for (int channel : channels)
        set.Set(channel, row);
    return set;
}

std::string text(const AddressLabel& label)
{
    std::ostringstream out;
    out << label;
    return out.str();
}

// The channels among 0..39 that the label names.
std::vector<int> labelDestinations(const AddressLabel& label)
{
    std::vector<int> named;
    for (int channel = 0; channel < 40; ++channel)
        if (label.IsDestination(channel))
            named.push_back(channel);
    return named;
}

// Makes the current context report channel as the caller while the object lives. Popping in the
// destructor keeps push and pop paired when a failed assertion leaves the test early; a leftover
// entry could change the exclusions of later labels.
struct DispatchedFrom {
    explicit DispatchedFrom(int32_t channel) { sl::SerializationContext::GetSerializationContext()->PushCallerChannel(channel); }
    ~DispatchedFrom() { sl::SerializationContext::GetSerializationContext()->PopCallerChannel(); }
};

} // namespace

TEST(AddressLabelForms, EachConstructorSetsItsDestinationFields)
{
    const hx::StatBitArray set = channelSet({1, 3}, 40, 2, 1);
    // Lives through the whole test, because labels with EXCLUDE_CALLER_CHANNEL take the current
    // caller, here 3, as their excluded channel. The other rows expect -2 although a caller is
    // present.
    const DispatchedFrom caller(3);
    struct Case {
        const char* name;
        AddressLabel label;
        int32_t single, excluded, filter;
        bool hasSet;
        const char* path;
    };
    // As a destination, -1 names every channel and -2 none; a filter of -1 lets every behaviour
    // pass. A label made from just a call thus goes to every channel, whereas the default label
    // reaches nobody.
    const Case cases[] = {
        {"default", AddressLabel(), -2, -2, -1, false, ""},
        {"filter", AddressLabel(sl::RECORDER_CONNECTOR), -2, -2, 8, false, ""},
        {"channel", AddressLabel(5), 5, -2, -1, false, ""},
        {"channel+filter", AddressLabel(5, sl::ConnectorBehaviour(24)), 5, -2, 24, false, ""},
        {"modifier 1", AddressLabel(AddressLabel::EXCLUDE_CALLER_CHANNEL), -2, 3, -1, false, ""},
        {"modifier 0", AddressLabel(AddressLabel::NO_MODIFIER), -2, -2, -1, false, ""},
        {"set+row", AddressLabel(set, 1u), -2, -2, -1, true, ""},
        {"set+filter", AddressLabel(set, sl::NETWORK_CHANNEL_CONNECTOR), -2, -2, 4, true, ""},
        {"set+modifier+row", AddressLabel(set, AddressLabel::EXCLUDE_CALLER_CHANNEL, 1u), -2, 3, -1, true, ""},
        {"call", AddressLabel("p/", "m", true), -1, -2, -1, false, "p/"},
        {"filter+call", AddressLabel(sl::ConnectorBehaviour(6), "p/", "m", false), -1, -2, 6, false, "p/"},
        {"channel+call", AddressLabel(7, "p/", "m", false), 7, -2, -1, false, "p/"},
        {"channel+path", AddressLabel(7, "p/"), 7, -2, -1, false, "p/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label.getSingleDestination(), c.single);
        EXPECT_EQ(c.label.getExcludedChannel(), c.excluded);
        EXPECT_EQ(c.label.getChannelFilter(), c.filter);
        EXPECT_EQ(c.label.GetMultiCastAddress() != nullptr, c.hasSet);
        EXPECT_EQ(c.label.path(), c.path);
        EXPECT_EQ(c.label.getRoleFlags(), AddressLabel::BROADCAST);
    }
}

TEST(AddressLabelForms, ChannelSetIsACopyOfTheChosenRow)
{
    // Row 0 is empty and row 1 holds 1 and 3, so a label that ignored its row argument would name
    // nothing.
    hx::StatBitArray set = channelSet({1, 3}, 40, 2, 1);
    AddressLabel label(set, 1u);
    set.Set(5, 1); // the label keeps its own copy
    EXPECT_EQ(labelDestinations(label), (std::vector<int>{1, 3}));
    EXPECT_GE(label.GetMultiCastAddress()->width(), 40);

    AddressLabel beyond(set, 7u); // a row the set does not have names nothing
    EXPECT_EQ(labelDestinations(beyond), std::vector<int>{});
}

TEST(AddressLabelDestinations, RulesInTheirOrder)
{
    struct Case {
        const char* name;
        AddressLabel label;
        std::vector<int> expected;
        int32_t singleCast;
    };
    const hx::StatBitArray set = channelSet({1, 3, 31});
    auto excluded = [](AddressLabel label, int32_t channel) {
        label.ExcludeChannel(channel);
        return label;
    };
    // Destination -1 wins even over the exclusion; otherwise the excluded channel is refused, and
    // any other passes if it is the single destination or in the set. GetSingleCastAddress gives
    // -2, not 2, once channel 2 is both chosen and excluded.
    const Case cases[] = {
        // every channel, the excluded one too
        {"all", excluded(AddressLabel(-1), 2), {0, 1, 2, 3}, -1},
        {"single", AddressLabel(2), {2}, 2},
        {"single excluded", excluded(AddressLabel(2), 2), {}, -2},
        {"none", AddressLabel(), {}, -2},
        {"set", AddressLabel(set, 0u), {1, 3, 31}, -2},
        {"set without excluded", excluded(AddressLabel(set, 0u), 3), {1, 31}, -2},
        {"single and set", [&] {
             AddressLabel label(set, 0u);
             label.SetDestination(7);
             return label;
         }(), {1, 3, 7, 31}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> named = labelDestinations(c.label);
        if (c.label.getSingleDestination() == -1)
            named.resize(4); // every channel: the first few show it
        EXPECT_EQ(named, c.expected);
        EXPECT_EQ(c.label.GetSingleCastAddress(), c.singleCast);
    }
}

TEST(AddressLabelDestinations, MultiCastAddressDropsTheExcludedChannel)
{
    AddressLabel label(channelSet({1, 3}), 0u);
    label.ExcludeChannel(3);
    const hx::StatBitArray* set = label.GetMultiCastAddress();
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->IsSet(3, 0));
    EXPECT_EQ(set->count(), 1);
    label.ExcludeChannel(400); // beyond the set: nothing to clear, nothing breaks
    // Still 1, not 2: moving the exclusion to 400 does not bring channel 3 back.
    EXPECT_EQ(label.GetMultiCastAddress()->count(), 1);
}

TEST(AddressLabelCopies, CopyKeepsDestinationsButNotPropertiesOrPackage)
{
    AddressLabel original(channelSet({2, 4}), 0u);
    original.setPath("a/");
    original.setMethod("Ping");
    original.setRoleFlags(AddressLabel::EVENT);
    original.ExcludeChannel(4);
    original.filterChannels(sl::NETWORK_CHANNEL_CONNECTOR);
    original.setTransportProperties(SmartPtr<sl::TransportProperties>(new sl::TransportProperties(5)));
    original.setPackage(SmartPtr<sl::SerialScatterGather>(new sl::SerialScatterGather()));

    const AddressLabel copy(original);
    EXPECT_EQ(copy.path(), "a/");
    EXPECT_EQ(copy.method(), "Ping");
    EXPECT_EQ(copy.getRoleFlags(), AddressLabel::EVENT);
    EXPECT_EQ(copy.getExcludedChannel(), 4);
    EXPECT_EQ(copy.getChannelFilter(), sl::NETWORK_CHANNEL_CONNECTOR);
    // Two labels must not share one array: excluding a channel in one could otherwise clear the
    // bit in the other.
    EXPECT_NE(copy.GetMultiCastAddress(), original.GetMultiCastAddress());
    EXPECT_EQ(labelDestinations(copy), std::vector<int>{2});
    EXPECT_FALSE(copy.getTransportProperties());
    EXPECT_FALSE(copy.getPackage());

    // Assignment differs from the copy constructor: the properties come along, and the target
    // keeps the package it had. Destination 9 gives way to the source's {2, 4} without the
    // excluded 4.
    AddressLabel assigned(9);
    const SmartPtr<sl::SerialScatterGather> ownPackage(new sl::SerialScatterGather());
    assigned.setPackage(ownPackage);
    assigned = original;
    EXPECT_EQ(assigned.getTransportProperties(), original.getTransportProperties());
    EXPECT_EQ(assigned.getPackage(), ownPackage);
    EXPECT_EQ(labelDestinations(assigned), std::vector<int>{2});

    assigned = AddressLabel(3); // the source has no set: neither has the target afterwards
    EXPECT_EQ(assigned.GetMultiCastAddress(), nullptr);
    EXPECT_EQ(labelDestinations(assigned), std::vector<int>{3});
}

TEST(AddressLabelCopies, InitResetsTheAddressAndKeepsTheCall)
{
    // Role flags, static mark and destination start with non-default values, so that a field left
    // over by init would show. Afterwards channel 4 is no longer named and the set {0, 6} decides
    // alone.
    AddressLabel label(4, "p/", "m", true);
    label.setRoleFlags(AddressLabel::REQUEST);
    label.ExcludeChannel(1);
    label.init(channelSet({0, 6}), 0u);
    EXPECT_EQ(label.getRoleFlags(), AddressLabel::BROADCAST);
    EXPECT_FALSE(label.isStatic());
    EXPECT_EQ(label.path(), "p/");
    EXPECT_EQ(label.method(), "m");
    EXPECT_EQ(labelDestinations(label), (std::vector<int>{0, 6}));
}

TEST(LabelBitArrayPool, ArraysComeBackClearedAndNeverNarrower)
{
    hx::StatBitArray* wide = sl::AllocBitArray(100);
    EXPECT_GE(wide->width(), 100);
    EXPECT_GE(wide->height(), 1);
    // Dirties the array before it goes back. If the pool hands the same one out for the request of
    // width 10, the count of 0 shows that it was cleared, and its width may still be 100 or more.
    wide->Set(99, 0);
    sl::ReleaseBitArray(wide);
    sl::ReleaseBitArray(nullptr);
    hx::StatBitArray* again = sl::AllocBitArray(10);
    EXPECT_EQ(again->count(), 0);
    EXPECT_GE(again->width(), 10);
    sl::ReleaseBitArray(again);
}

TEST(AddressLabelText, SingleAndMultiCastForms)
{
    EXPECT_EQ(text(AddressLabel(4, "p/", "m", false)), "single dest.: 4, excluded: -2, p/::m");
    EXPECT_EQ(text(AddressLabel(-1, "p/", "m", true)), "single dest.: -1, excluded: -2, static p/::m");

    // The text shows the effective address: with 4 both chosen and excluded it prints -2, as
    // GetSingleCastAddress does.
    AddressLabel excludedSingle(4);
    excludedSingle.ExcludeChannel(4);
    EXPECT_EQ(text(excludedSingle), "single dest.: -2, excluded: 4, ::");

    // Channel n is bit n of the printed word: 2 for channel 1, 8 for channel 3 and 0x80000000 for
    // channel 31 add up to 0x8000000a.
    AddressLabel set(channelSet({1, 3, 31}), 0u);
    set.setMethod("m");
    EXPECT_EQ(text(set), "0x8000000a, excluded: -2, ::m");
    // The set is written in hexadecimal, so the operator has to leave the stream in decimal again;
    // otherwise the 255 after it would come out as ff.
    std::ostringstream decimalAfter;
    decimalAfter << set << ' ' << 255;
    EXPECT_EQ(decimalAfter.str(), "0x8000000a, excluded: -2, ::m 255");

    AddressLabel emptied(channelSet({3}), 0u);
    emptied.ExcludeChannel(3);
    EXPECT_EQ(text(emptied), "single dest.: -2, excluded: 3, ::");
}

TEST(AddressLabelTransactionIds, CountFromOneAndSkipAllBitsSet)
{
    std::atomic<uint32_t> fresh{0};
    EXPECT_EQ(AddressLabel::NextTransactionId(fresh), 1u);
    EXPECT_EQ(AddressLabel::NextTransactionId(fresh), 2u);

    // From here the counter gives 0xFFFFFFFE, steps over 0xFFFFFFFF and goes on with 0. So 0 is a
    // possible id after a wrap, though a fresh counter begins with 1.
    std::atomic<uint32_t> nearEnd{0xFFFFFFFDu};
    EXPECT_EQ(AddressLabel::NextTransactionId(nearEnd), 0xFFFFFFFEu);
    EXPECT_EQ(AddressLabel::NextTransactionId(nearEnd), 0u);
    EXPECT_EQ(AddressLabel::NextTransactionId(nearEnd), 1u);

    // The starting value depends on what ran before in this process, so the expectations are
    // relative. They hold as long as no other thread draws ids in between.
    const unsigned first = AddressLabel::CreateTransactionId();
    EXPECT_NE(first, 0xFFFFFFFFu);
    EXPECT_EQ(AddressLabel::CreateTransactionId(), first + 1);

    // A block reserves consecutive ids and returns the first: block to block + 9 belong to the
    // caller, and the next draw yields block + 10.
    const unsigned block = AddressLabel::CreateTransactionIdBlock(10);
    EXPECT_EQ(AddressLabel::CreateTransactionIdBlock(1), block + 10);
}

TEST(AddressLabelPaths, SplitMergeAndFlip)
{
    struct Split {
        const char* path;
        const char* directory;
        const char* name;
    };
    for (const Split& c : {Split{"a/b/c", "a/b/", "c"}, Split{"c", "", "c"}, Split{"a/", "a/", ""}, Split{"", "", ""}}) {
        SCOPED_TRACE(c.path);
        // Filled beforehand, so that an output which SplitPath leaves untouched shows up, above
        // all where the expected part is empty.
        std::string directory = "stale", name = "stale";
        AddressLabel::SplitPath(directory, name, c.path);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(name, c.name);
        // The directory keeps its trailing slash, so merging gives back the original path, for
        // "a/" and the empty path too.
        EXPECT_EQ(AddressLabel::MergePath(directory, name), c.path);
    }
    // Reverses the elements and ends each with a slash. Empty elements vanish, so "/a//b/" has the
    // two elements a and b.
    EXPECT_EQ(AddressLabel::FlipPath("a/b/c"), "c/b/a/");
    EXPECT_EQ(AddressLabel::FlipPath("/a//b/"), "b/a/");
    EXPECT_EQ(AddressLabel::FlipPath(""), "");
    EXPECT_EQ(AddressLabel::FlipPath("///"), "");
}

TEST(AddressLabelPaths, SegmentsAndValidity)
{
    EXPECT_EQ(AddressLabel::GetFirstPathSegment("abc"), "");
    EXPECT_EQ(AddressLabel::GetFirstPathSegment("ab/c/d"), "ab/");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("abc"), "abc");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("ab/c/d"), "c/d");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("ab/", "ab/c/d"), "c/d");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("x/", "ab/c/d"), "ab/c/d");
    EXPECT_EQ(AddressLabel::CutPrefixPathSegment("ab", "abc"), "abc"); // no "/": unchanged

    struct Validity {
        const char* text;
        bool location, path, name;
    };
    // A location is empty or ends with a slash, a name is non-empty and has no slash, and a path
    // may be either. The characters & | < > and backslash spoil all three.
    const Validity cases[] = {
        {"", true, true, false},     {"a/b", false, true, false}, {"a/b/", true, true, false},
        {"ab", false, true, true},   {"a&b/", false, false, false}, {"a|b", false, false, false},
        {"a<b", false, false, false}, {"a>b", false, false, false}, {"a\\b/", false, false, false},
    };
    for (const Validity& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddressLabel::IsValidLocation(c.text), c.location);
        EXPECT_EQ(AddressLabel::IsValidPath(c.text), c.path);
        EXPECT_EQ(AddressLabel::IsValidName(c.text), c.name);
    }
}

TEST(AddressLabelPaths, NormalizeDropsTheElementRepeatedAcrossTheMarker)
{
    struct Case {
        const char* path;
        const char* marker;
        const char* expected;
    };
    // Where the elements on both sides of the marker are equal, the marker and the repetition go:
    // "x/y/~/y/z" becomes "x/y/z/". A folded result ends with a slash and loses empty elements,
    // while a path that has the marker but no repetition comes back unchanged.
    const Case cases[] = {
        {"", "~/", ""},
        {"a/b/c", "~/", ""},            // no marker
        {"~/b/", "~/", "~/b/"},         // nothing before the marker
        {"a/~/", "~/", "a/~/"},         // nothing after it
        {"x/y/~/z/", "~/", "x/y/~/z/"}, // no repetition
        {"x/y/~/y/z", "~/", "x/y/z/"},
        {"x/y/~/y", "~/", "x/y/"},
        {"x/y/~//y//z//w", "~/", "x/y/z/w/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AddressLabel::NormalizePath(c.path, c.marker), c.expected);
    }
}

TEST(AddressLabelPaths, NormalizeOfALongPeerPathNeedsNoDeepStack)
{
    // e1/…/eN/~/eN/…/e1: every round folds one more detour, N rounds in all.
    const int n = 1000;
    // For n = 2 the path is e1/e2/~/e2/e1/. Once the marker and one e2 are gone, e1/e2/e1/ is
    // itself a detour and folds to e1/, so the number of rounds grows with the length of the path.
    std::vector<std::string> elements;
    for (int i = 1; i <= n; ++i)
        elements.push_back("e" + std::to_string(100000 + i) + "/");
    std::string path;
    for (const std::string& element : elements)
        path += element;
    path += "~/";
    for (auto element = elements.rbegin(); element != elements.rend(); ++element)
        path += *element;
    EXPECT_EQ(AddressLabel::NormalizePath(path, "~/"), elements.front());
}
