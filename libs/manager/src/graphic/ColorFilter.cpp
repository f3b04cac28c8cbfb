#include "graphic/ColorFilter.h"
#include "tools/ByteOrder.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <ostream>

namespace hx {

namespace {

constexpr uint8_t kOffsetsFlag = 2;
constexpr uint8_t kFactorsFlag = 1;
constexpr uint32_t kHalfBytes = 8;

uint16_t fixedPointFactor(float factor)
{
    const double scaled = static_cast<double>(factor) * 256.0 + 0.5;
    if (!(scaled > 0)) // also NaN
        return 0;
    return static_cast<uint16_t>(std::min(scaled, 65535.0));
}

template <class T> void putHalf(mem::MemoryAtomList& out, const std::array<T, 4>& values)
{
    unsigned char bytes[kHalfBytes];
    for (size_t i = 0; i < values.size(); ++i)
        putLe16(bytes + 2 * i, static_cast<uint16_t>(values[i]));
    out.push_back(bytes, kHalfBytes);
}

template <class T> void takeHalf(const unsigned char* bytes, std::array<T, 4>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<T>(readLe16(bytes + 2 * i));
}

// Writes "<channel>, offset: O, scaling: F" with the halves that are active.
void printChannel(std::ostream& out, const char* name, const ColorFilter& filter, ColorFilter::Channel channel)
{
    out << name;
    if (filter.offsetsActive)
        out << ", offset: " << filter.offsets[channel];
    if (filter.factorsActive)
        out << ", scaling: " << filter.factors[channel];
}

} // namespace

ColorFilter::ColorFilter(short redOffset, float redFactor, short greenOffset, float greenFactor, short blueOffset,
                         float blueFactor, short alphaOffset, float alphaFactor)
    : offsets{blueOffset, greenOffset, redOffset, alphaOffset},
      factors{fixedPointFactor(blueFactor), fixedPointFactor(greenFactor), fixedPointFactor(redFactor),
              fixedPointFactor(alphaFactor)},
      offsetsActive(true), factorsActive(true)
{
    CheckOffsetFilter();
    CheckScalingFilter();
}

void ColorFilter::CheckOffsetFilter()
{
    if (std::all_of(offsets.begin(), offsets.end(), [](int16_t o) { return o == 0; }))
        offsetsActive = false;
}

void ColorFilter::CheckScalingFilter()
{
    if (std::all_of(factors.begin(), factors.end(), [](uint16_t f) { return f == kNeutralFactor; }))
        factorsActive = false;
}

void ColorFilter::AssignCombination(const ColorFilter& other)
{
    if (offsetsActive || other.offsetsActive) {
        if (other.offsetsActive) {
            for (size_t i = 0; i < offsets.size(); ++i)
                offsets[i] = static_cast<int16_t>(std::clamp(offsets[i] + other.offsets[i], 0, 255));
        }
        offsetsActive = true;
        CheckOffsetFilter();
    }
    if (factorsActive || other.factorsActive) {
        if (other.factorsActive) {
            for (size_t i = 0; i < factors.size(); ++i) {
                const uint32_t product = uint32_t{factors[i]} * other.factors[i];
                factors[i] = static_cast<uint16_t>(product <= 0xFFFF ? product / 256 : 255);
            }
        }
        factorsActive = true;
        CheckScalingFilter();
    }
}

bool ColorFilter::equals(const ColorFilter& other) const
{
    return offsetsActive == other.offsetsActive && factorsActive == other.factorsActive &&
           (!offsetsActive || offsets == other.offsets) && (!factorsActive || factors == other.factors);
}

void ColorFilter::serialize(mem::MemoryAtomList& out) const
{
    const unsigned char flags = (offsetsActive ? kOffsetsFlag : 0) | (factorsActive ? kFactorsFlag : 0);
    out.push_back(&flags, 1);
    if (offsetsActive)
        putHalf(out, offsets);
    if (factorsActive)
        putHalf(out, factors);
}

ErrorID ColorFilter::deserialize(mem::MemoryAtomList& in)
{
    unsigned char bytes[1 + 2 * kHalfBytes];
    if (in.copy_front(bytes, 1) != NoError)
        return sl_DataContentError;
    const bool withOffsets = bytes[0] > 1, withFactors = (bytes[0] & kFactorsFlag) != 0;
    const uint32_t length = 1 + (withOffsets ? kHalfBytes : 0) + (withFactors ? kHalfBytes : 0);
    if (in.pop_front(bytes, length) != NoError)
        return sl_DataContentError;

    ColorFilter read;
    if (withOffsets)
        takeHalf(bytes + 1, read.offsets);
    if (withFactors)
        takeHalf(bytes + 1 + (withOffsets ? kHalfBytes : 0), read.factors);
    read.offsetsActive = withOffsets;
    read.factorsActive = withFactors;
    read.CheckOffsetFilter();
    read.CheckScalingFilter();
    *this = read;
    return NoError;
}

std::ostream& operator<<(std::ostream& out, const ColorFilter& filter)
{
    if (!filter.offsetsActive && !filter.factorsActive)
        return out << "color filter is disabled.";
    printChannel(out, "red", filter, ColorFilter::Red);
    printChannel(out, "; green", filter, ColorFilter::Green);
    printChannel(out, "; blue", filter, ColorFilter::Blue);
    printChannel(out, "; alpha", filter, ColorFilter::Alpha);
    return out;
}

} // namespace hx
