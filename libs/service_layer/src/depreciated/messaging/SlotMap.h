#pragma once
// The slot set of a shared property: named slots, each a content type and two byte blocks.
// The same type carries a change set, in which an EMPTY entry removes the slot of its name.

#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace service::messaging {

struct DataFormat {
    enum DataFormatTypes : uint32_t {
        EMPTY = 0,        // no value; in a change set it removes the slot
        ZOZ_XML = 1,      // printed XML text of a message, and its binary appendix
        USER_DEFINED = 2, // the writer's bytes, kept as they are
        STRING = 3,       // the characters and one NUL byte; the second block is empty
        DTD_XML = 4,      // the writer's bytes, kept as they are
        INVALID = 0xFFFFFFFFu,
    };
};

// The store of a save, load or remove.
enum PersistenceOptions : int32_t { USER = 0, GLOBAL = 1, SHARED = 2 };

using SlotBlocks = std::pair<hx::mem::MemoryAtomList, hx::mem::MemoryAtomList>;
using SlotValue = std::pair<DataFormat::DataFormatTypes, SlotBlocks>;
using SlotMap = std::map<std::string, SlotValue>;

// The name of a content type in the stored file; "unknown" (logged) for other values.
const char* formatTypeName(DataFormat::DataFormatTypes type);
// The content type of a stored name; INVALID for names of no content type.
DataFormat::DataFormatTypes formatTypeOf(const std::string& name);

// Slot names become element names of the stored file, so only XML names are slot names:
// ASCII letters, digits, "_", "-" and ".", starting with a letter or "_" and not with "xml" in
// any case.
bool isSlotName(const std::string& name);
// A slot name with a content type of a name: what a slot set may hold.
bool isSlotEntry(const std::string& name, const SlotValue& value);
// Whether every entry of the set is a slot entry.
bool isWellFormed(const SlotMap& slotSet);

// Puts the value under the name, replacing an earlier one; the blocks are shared, never
// aliased, so later reads of either list leave the other alone.
void putSlot(SlotMap& slotSet, const std::string& name, const SlotValue& value);

} // namespace service::messaging
