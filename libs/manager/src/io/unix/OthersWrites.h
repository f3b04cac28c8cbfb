#pragma once
// Files that something runs or installs later, written through a writer that makes its files
// with the umask's bits alone (Qt's QSaveFile makes a new one 0666 less the umask): under a umask
// of 000 another user could change them before they are used.

namespace hx::io {

// Takes the group's and others' write bits from the open file, keeping its other bits; false
// when its mode cannot be read or changed.
bool withholdWritesOfOthers(int descriptor);

} // namespace hx::io
