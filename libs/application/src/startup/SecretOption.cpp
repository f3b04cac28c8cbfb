#include "startup/SecretOption.h"

#include "log/FullLog.h"

#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <sstream>

namespace application::controller {

namespace {

// Closes the descriptor when the read ends, whichever way.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int get() const { return mFd; }

private:
    int mFd;
};

} // namespace

hx::ErrorID SecretOption::read(const std::string& option, const std::string& value, std::string* secret) const
{
    secret->clear();
    bool read = false;
    if (value == "-")
        read = firstLine(mInput, secret);
    else
        read = !value.empty() && readFile(value, secret) == hx::NoError;
    if (read)
        return hx::NoError;
    secret->clear();
    hx::FullLog(hx::LogError) << refusal(option) << " (" << hx::melko_InvalidParameter << ")";
    return hx::melko_InvalidParameter;
}

bool SecretOption::acceptable(const std::vector<std::string>& values)
{
    if (values.size() != 1)
        return false;
    std::string secret;
    return values.front() == "-" || readFile(values.front(), &secret) == hx::NoError;
}

std::string SecretOption::refusal(const std::string& option)
{
    return "option --" + option + " refused: it takes \"-\" to read the password from standard input "
           "or the path of a file of your own that only you may read, its first line text in the system's "
           "character set";
}

hx::ErrorID SecretOption::readFile(const std::string& path, std::string* secret)
{
    // O_NOFOLLOW and fstat on the open file: what is checked is what is read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0)
        return hx::hx_FileNotOpen;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 0077) != 0)
        return hx::melko_InvalidParameter;
    std::string content;
    char buffer[1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0)
            return hx::hx_FileNotOpen;
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
        if (content.size() > cMaxLength + 2)
            break; // firstLine refuses what is too long
    }
    std::istringstream lines(content);
    return firstLine(lines, secret) ? hx::NoError : hx::melko_InvalidParameter;
}

bool SecretOption::firstLine(std::istream& input, std::string* line)
{
    line->clear();
    char c = 0;
    while (input.get(c) && c != '\n') {
        if (line->size() > cMaxLength)
            return false;
        line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    if (line->size() > cMaxLength || !isLocaleText(*line))
        return false;
    // An empty first line is an empty secret only when something was there to read.
    return !(line->empty() && !input && c != '\n');
}

// The secret is stored as the text the locale's encoding reads from its bytes: bytes of another
// encoding (a file written in Latin-1 under UTF-8), or a character cut at the line's end, would
// become replacement characters, and a zero byte would end it, so that the stored password is
// one nobody can type. Any spelling the encoding reads is taken, also one it would write
// otherwise. The line is read with its end, so that a character cut there is unreadable too;
// the codecs of most multibyte encodings write a replacement character for bytes they cannot
// read without counting them, and one the line spells out cannot be told from those.
bool SecretOption::isLocaleText(const std::string& line)
{
    if (line.find('\0') != std::string::npos)
        return false;
    const std::string ended = line + '\n';
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForLocale()->toUnicode(ended.data(), static_cast<int>(ended.size()), &state);
    return state.invalidChars == 0 && !text.contains(QChar::ReplacementCharacter);
}

} // namespace application::controller
