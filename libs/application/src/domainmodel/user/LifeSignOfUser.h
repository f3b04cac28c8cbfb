#pragma once
// The life sign of a user: one 32-bit word with the main value in the low 16 bits and the
// sub-flags of that main value above. Peers on other computers read and compare these
// numbers, so they never change. The main-value rule: setting another main value first
// clears the old one together with its own sub-flags; sub-flags of other main values stay.
// Plain functions on values, any thread.

#include <cstdint>

namespace application::dm {

using LifeSignOfUser = uint32_t;

namespace life_sign {

// Main values.
constexpr LifeSignOfUser AtInteractiveDesktop = 0x1;
constexpr LifeSignOfUser AtSecureDesktop = 0x2;
constexpr LifeSignOfUser NoActiveDesktop = 0x4;
constexpr LifeSignOfUser NotReachable = 0x8;
constexpr LifeSignOfUser Unconfirmed = 0x10;
// Sub-flags of NotReachable (the unnamed ones of 0x2 and 0x4 are set by nobody).
constexpr LifeSignOfUser NotInSync = 0x80000;
constexpr LifeSignOfUser Restarting = 0x100000;
constexpr LifeSignOfUser LoggedOff = 0x200000;
constexpr LifeSignOfUser NotPublished = 0x400000;

constexpr LifeSignOfUser cMainMask = 0xFFFF;
constexpr LifeSignOfUser cSubMask = 0xFFFF0000;

// The word with main value `main` by the main-value rule.
LifeSignOfUser withMain(LifeSignOfUser word, LifeSignOfUser main);
// True when the low 16 bits of sign equal main.
bool mainEquals(LifeSignOfUser sign, LifeSignOfUser main);
// True when every bit of sub is set in sign and sub has no bit below bit 16.
bool subIs(LifeSignOfUser sign, LifeSignOfUser sub);
// The stored word as others see it, by the distributed object's sync-state bits (1 entry
// present, 2 owner online, 4 subscription confirmed).
LifeSignOfUser withSyncState(LifeSignOfUser stored, uint32_t syncState);

} // namespace life_sign
} // namespace application::dm
