#pragma once
// Typed arguments of command-line options: a prototype fixes an argument's type word, its
// default, its range and the error text of a rejected text; copies of it parse the texts.

#include <cstdint>
#include <string>
#include <vector>

namespace hx {

// Access mode of a file argument; stored and copied, not used when parsing.
enum FILE_ACCESS : int { FILE_ACCESS_NONE = 0 };

class commandLineArgument {
public:
    commandLineArgument();
    explicit commandLineArgument(const char* text);
    explicit commandLineArgument(long value);
    explicit commandLineArgument(float value);
    virtual ~commandLineArgument() = default;

    // Fills target (a new object of this class when null) with this argument's members.
    virtual commandLineArgument* getCopy(commandLineArgument* target) const;
    virtual bool parseArgument(const char* text, int position);
    virtual const std::string& getErrorText() { return mErrorText; }
    virtual void setHelpText(const char* text) { mHelpText = text ? text : ""; }
    virtual const std::string& getHelpText() { return mHelpText; }
    virtual int getPosition() { return mPosition; }
    // 0 base, 1 integer and enumeration, 2 float, 3 text, path and file
    virtual int getType() const { return 0; }
    virtual const std::string& toStr() const;

    bool hasValue() const { return mHasValue; }
    int64_t getIntValue() const { return mIntValue; }
    float getFloatValue() const { return mFloatValue; }
    const std::string& getValueText() const { return mValueText; }

protected:
    const std::string& keep(const std::string& text) const;

    std::string mErrorText;
    std::string mHelpText = "option";
    std::string mValueText;
    mutable std::string mTextBuffer;
    int64_t mIntValue = 0;
    float mFloatValue = 0;
    int mPosition = 0;
    bool mHasValue = false;
};

class cLArgInteger : public commandLineArgument {
public:
    cLArgInteger();
    explicit cLArgInteger(long value);
    // A range when upper differs from lower; the upper bound comes first.
    cLArgInteger(long value, long upper, long lower);

    commandLineArgument* getCopy(commandLineArgument* target) const override;
    // Decimal ("-5"), hexadecimal ("$1F", "0x1f"), binary ("b'101") or octal ("o17") digits of
    // a 32-bit number and nothing else; false with the error text for any other text.
    bool parseArgument(const char* text, int position) override;
    int getType() const override { return 1; }
    const std::string& toStr() const override;

protected:
    bool mHasRange = false;
    int64_t mUpper = 0;
    int64_t mLower = 0;
};

class EnumList {
public:
    EnumList(const std::string& name, int64_t value) : name(name), value(value) {}
    virtual ~EnumList() = default;
    std::string name;
    int64_t value;
};

// An integer given as a number or by one of its names.
class cLArgEnum : public cLArgInteger {
public:
    struct Pair {
        const char* name = nullptr;
        long value = -1;
    };
    // Pairs up to the first null name, at most 20.
    explicit cLArgEnum(std::initializer_list<Pair> pairs = {});
    cLArgEnum(long value, std::initializer_list<Pair> pairs);

    void addEnum(const char* name, long value);

    commandLineArgument* getCopy(commandLineArgument* target) const override;
    bool parseArgument(const char* text, int position) override;
    const std::string& toStr() const override;

private:
    void addPairs(std::initializer_list<Pair> pairs);
    std::vector<EnumList> mEnums;
};

class cLArgFloat : public commandLineArgument {
public:
    // A value unless it is -1; a range when upper differs from lower.
    cLArgFloat(float value, float upper, float lower);
    // Always a range, no value.
    cLArgFloat(float upper, float lower);

    commandLineArgument* getCopy(commandLineArgument* target) const override;
    bool parseArgument(const char* text, int position) override;
    int getType() const override { return 2; }
    const std::string& toStr() const override;

    static bool checkForZero(const char* text);

private:
    bool mHasRange = false;
    float mUpper = 0;
    float mLower = 0;
};

class cLArgString : public commandLineArgument {
public:
    cLArgString();
    explicit cLArgString(const char* text);

    commandLineArgument* getCopy(commandLineArgument* target) const override;
    bool parseArgument(const char* text, int position) override;
    int getType() const override { return 3; }
    const std::string& toStr() const override;
};

// A text that ends in a separator once parsed.
class cLArgPath : public cLArgString {
public:
    cLArgPath();
    explicit cLArgPath(const char* text);

    commandLineArgument* getCopy(commandLineArgument* target) const override;
    bool parseArgument(const char* text, int position) override;
};

class cLArgFile : public cLArgString {
public:
    explicit cLArgFile(FILE_ACCESS mode);

    commandLineArgument* getCopy(commandLineArgument* target) const override;

private:
    FILE_ACCESS mMode;
};

// Owns at most one argument; copies copy it.
class clPtr {
public:
    clPtr() = default;
    explicit clPtr(commandLineArgument* owned) : mArgument(owned) {}
    clPtr(const clPtr& other) : mArgument(other.mArgument ? other.mArgument->getCopy(nullptr) : nullptr) {}
    clPtr& operator=(const clPtr& other);
    virtual ~clPtr() { delete mArgument; }

    commandLineArgument* get() const { return mArgument; }
    commandLineArgument* operator->() const { return mArgument; }
    explicit operator bool() const { return mArgument != nullptr; }

private:
    commandLineArgument* mArgument = nullptr;
};

} // namespace hx
