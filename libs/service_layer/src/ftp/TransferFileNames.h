#pragma once
// The hidden names a transfer puts beside its target ("name"): ".name.melko-part.XXXXXX" for
// the file on its way in, and ".name.melko-aside.XXXXXX" for the file it replaces while the two
// swap places on a server that renames onto no existing name. The six X are random letters and
// digits; a target's name is cut between letters so that the hidden one still fits a folder
// entry, and the kind then says so (".melko-part-cut", ".melko-aside-cut").

#include <string>

namespace service::ftp {

// The patterns, with the trailing "XXXXXX" still to be replaced.
std::string partialPathOf(const std::string& target);
std::string asidePathOf(const std::string& target);

// What a folder entry's name is of these: the kind and the target's name beside it, or the
// first part of that name where it was cut.
struct TransferFileName {
    enum Kind { Other, Partial, Aside };
    Kind kind = Other;
    std::string target;
    bool cut = false;
};
TransferFileName transferFileNameOf(const std::string& entry);

} // namespace service::ftp
