#pragma once
// The system's operations on ZIP archives, over minizip: extracting the current entry into a
// byte buffer or a folder, extracting every entry, finding an entry by name, the archive
// comment, recognising an archive by its first bytes and adding one file to an archive being
// written. An archive is minizip's handle (unzOpen2 over a MemUnZip, or unzOpen/zipOpen of a
// file); the operations run on the caller's thread, leave the handle usable and log nothing.
//
// Results are minizip's codes (0 on success, negative on failure) or the system's own
// positive codes. Entries from archives are untrusted: an entry produces at most
// ZipEntryReader::kMaxEntrySize bytes and exactly the size its header declares
// (dl_CompressionError otherwise), and extraction into a folder writes nothing outside it.

#include <minizip/unzip.h>

#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::deflate {

// Appends the bytes of the archive's current entry to out; out is unchanged on failure.
int unzipFile(mem::MemoryAtomList& out, void* const& archive);

// Writes the current entry below folder (the folder, with or without its final "/", joined
// with the entry name). A name ending with "/" is a folder entry. With overwrite false an
// existing target is skipped (answer 0); with createFolders the folders leading to the
// target are made. The file is written in pieces as the entry is read; a file whose writing
// failed is removed. Execute bits of the entry's Unix mode make the
// file executable (0755); set-user-id, set-group-id and sticky bits are never copied.
// hx_WrongFormat, writing nothing, for a name of 256 bytes or more, an unsafe name or
// target (see ZipEntryNames.h) and a symbolic-link entry; hx_CouldNotWriteFile when the
// file cannot be made or written.
int unzipFile(const std::string& folder, void* const& archive, bool createFolders, bool overwrite);

// Writes every entry below folder in archive order, always creating folders (the third
// argument has no effect); stops at the first entry that fails and answers its code. An
// archive without entries answers 0.
int unzip(const std::string& folder, void* const& archive, bool createFolders, bool overwrite);

// Whether an entry has exactly that name (case-sensitive); on true it is the current entry.
bool contains(void* const& archive, const std::string& name);

// The archive comment, at most 1024 bytes, up to its first zero byte; empty for a null
// handle or an unreadable comment.
std::string getCommentString(void* const& archive);

// Whether the bytes begin with the local-file-header signature 50 4B 03 04.
bool isZipContainer(const std::string& bytes);

// Whether the entry's Unix mode (upper 16 bits of the external attributes) has an execute bit.
bool isExecutable(unz_file_info& info);

// Adds the file to an archive open for writing (zipOpen), deflated at zlib's default level,
// named prefix + the file's name without folders and dated with its modification time
// (local time). hx_FileDoesNotExists when no such file exists, hx_CouldNotOpenFile or
// hx_CouldNotReadFile when it cannot be read, hx_NotSupportedFormat for files of 4 GiB or
// more; otherwise minizip's codes of opening, writing and closing the entry.
int zipFile(void* const& archive, const std::string& prefix, const std::string& filePath);

} // namespace hx::deflate
