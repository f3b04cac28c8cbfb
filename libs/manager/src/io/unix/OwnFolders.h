#pragma once
// Folders the product makes for its own files, checked so that no other local user can have
// planted them: every folder on the way that the product makes must, when it exists already,
// be a folder of this user that nobody else may write to, or, for private folders, even enter;
// a link stands for such a folder only when the link is this user's too. Missing ones are made
// 0700. Any thread; no state.

#include <string>
#include <vector>

namespace hx::io {

class OwnFolders {
public:
    // Mode bits a folder must not have.
    static constexpr unsigned cWritableByOthers = 022;
    static constexpr unsigned cOpenToOthers = 077;

    // base/part1/part2/…: each part made when missing and checked (base itself is not). The
    // path, or empty with the reason in why.
    static std::string make(const std::string& base, const std::vector<std::string>& parts, unsigned forbidden,
                            std::string& why);
    // The user's configuration folder, not made or checked: $XDG_CONFIG_HOME when absolute,
    // else $HOME/.config; empty when neither variable names an absolute folder.
    static std::string userConfigFolder();
    // userConfigFolder()/part1/part2/…, made and checked as make does (forbidden:
    // cWritableByOthers), the configuration folder itself included. Empty with the reason in why
    // when refused; empty with why left empty when there is no configuration folder.
    static std::string userConfig(const std::vector<std::string>& parts, std::string& why);
    // The user's private runtime folder: $XDG_RUNTIME_DIR (else /run/user/<uid>) when it is
    // this user's folder, closed to others, reached as isUsersOwnBaseFolder allows and writable
    // by this process; else "melko-<uid>" in the shared temporary folder (temporaryFolder():
    // $TMPDIR when no other user may change it, else /tmp). When that name is taken by a folder of
    // another user, one open to others or one that cannot be written, a log line says so and
    // "melko-runtime" in the user's cache folder
    // ($XDG_CACHE_HOME, else $HOME/.cache) takes its place. Empty, with the reason in why,
    // when none of them can be had safely.
    static std::string runtime(std::string& why);
    // Whether path is a real folder of this user without any of the forbidden mode bits; the
    // reason when not.
    static bool isOwn(const std::string& path, unsigned forbidden, std::string& why);
    // Makes the folder 0700 whatever the umask; false, with errno telling why (EEXIST when
    // something stands at the name already), when it made none.
    static bool makePrivate(const std::string& path);
    // Makes the missing folders of the absolute path, each 0700 whatever the umask (Qt's own
    // make gives 0777 under a umask of 000); those already there are left as they are. Whether
    // the path is a folder afterwards.
    static bool makeMissingPrivate(const std::string& path);
    // mkdtemp(3) of the pattern (ending in six X characters, replaced in place), the folder made
    // 0700 whatever the umask; false when none could be made.
    static bool makeTemporary(std::string& pattern);
};

} // namespace hx::io
