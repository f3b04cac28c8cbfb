#pragma once
// The CA file that libcurl verifies server certificates against: written on first demand into
// the process's private temporary folder (0700) as a fresh mkstemp file (exclusive, 0600),
// handed out by name, and removed when the serialization layer's release begins. It holds the
// built-in roots and, when configured, the operator's own root certificate (a PEM file).
// Any thread; the state is guarded by one lock.

#include "LibraryLifetime.h"

#include <string>

namespace sl {

class CACertStore {
public:
    // The largest operator root file read.
    static constexpr size_t cMaxRootFileSize = 256 * 1024;

    // The file's name; writes it when there is none. False (nothing remembered) when it cannot
    // be written, so the next call tries again.
    static bool getCAFileName(std::string& name);
    // LAYER_RELEASING removes the file; the next getCAFileName writes a new one.
    static void onShutdown(hx::LAYER_LIFETIME phase);

    // The operator's root certificate in PEM form, added to the file; empty for none. A file
    // written before with another setting is removed, so the next getCAFileName writes anew.
    // Only a regular file of at most cMaxRootFileSize bytes with a certificate is taken (the
    // size is checked before it is read); anything else is left out with a log line.
    static void setOperatorRootCertificateFile(const std::string& path);
    static std::string operatorRootCertificateFile();
    // The operator root's PEM text as the file holds it, read under the same rules; empty for
    // none or an unusable file. For the process's other TLS clients, which keep their own lists.
    static std::string operatorRootText();
    // Whether a file would be taken as the operator's root under those rules.
    static bool takesOperatorRoot(const std::string& path);
    // Where the next file is written; empty for the process's private temporary folder.
    static void setFolder(const std::string& folder);

private:
    static std::string bundleText();
    static bool writeBundle(std::string& name);
};

} // namespace sl
