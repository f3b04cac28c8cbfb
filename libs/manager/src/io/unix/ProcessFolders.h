#pragma once
// Private folders in a shared temporary folder that name the process which made them:
// "<prefix><process id><separator><six random characters>", the separator being the prefix's
// last character ("/tmp/melko-4711-Ab3dEf", "/tmp/melko_Key_4711_Ab3dEf"). A process that is
// killed, or ends without its orderly release, would leave its folder and the secrets in it
// behind: the next process of the same user that makes a folder of the same form tells them by
// the id and removes them, and a process that calls exit removes its own. Any thread.

#include <string>

namespace hx::io {

class ProcessFolders {
public:
    // The mkdtemp pattern of a new folder of this process, "<prefix><id><separator>XXXXXX".
    // First removes, with all they hold, the folders of that form whose process no longer runs:
    // only real folders of this user named exactly so, and never through a link; those of
    // running processes stay. From then on this process's folders of that form are removed when
    // it calls exit (a forked child that calls exit has an id of its own and leaves them).
    static std::string patternForNewFolder(const std::string& prefix);
};

} // namespace hx::io
