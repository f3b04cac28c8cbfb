#pragma once
// A settings field's value as its page last filled it from the stored settings or stored it.
// A page stores a field only when the person changed it since: with two settings dialogs open
// at once, in one process or two, what the other one stored stays otherwise.

template <class Value>
class FilledValue {
public:
    void fill(const Value& value) { mFilled = value; }
    const Value& filled() const { return mFilled; }
    bool differs(const Value& current) const { return !(current == mFilled); }
    // Whether the field's value differs from the one filled in; it then counts as filled.
    bool takeChange(const Value& current)
    {
        if (!differs(current))
            return false;
        mFilled = current;
        return true;
    }

private:
    Value mFilled{};
};
