#pragma once
// The table of the system's type words: for every domain class its type word, version text,
// the class created, its behaviour (1 local, 2 named local composite, 3 server object,
// 4 distributed object, which also names the registry that holds its creator) and the modules
// whose build registers it. A domain class is checked against its row when it lands; only
// classes that exist are registered. Constant data, read on any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace application::service {

struct TypeWordRow {
    const char* typeWord;
    const char* version;
    const char* className;
    uint32_t behaviour;
    bool client;
    bool host;
    bool platformApp;
};

const std::vector<TypeWordRow>& typeWordTable();
// The row of the word; null for a word the table does not know.
const TypeWordRow* typeWordRow(const std::string& typeWord);

} // namespace application::service
