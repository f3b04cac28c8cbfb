#pragma once
// The X11 keysym of a Qt key code on a keyboard whose Qt names follow the macOS convention
// (Qt's Control is Command, Qt's Meta is Control): function, cursor, editing and modifier keys,
// and the digits and arithmetic signs, which go out as keypad keysyms.

#include <cstdint>
#include <map>

namespace service::remote_control {

class KeyX11ToQtMapper {
public:
    // Of two rows naming the same Qt key the earlier one wins.
    KeyX11ToQtMapper();

    // 0 for a Qt key that has no keysym here.
    uint32_t keysymOf(int qtKey) const;

private:
    std::map<int, uint32_t> mKeysymByQtKey;
};

} // namespace service::remote_control
