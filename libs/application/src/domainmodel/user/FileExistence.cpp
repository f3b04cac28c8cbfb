#include "domainmodel/user/FileExistence.h"

#include "io/Path.h"
#include "presentation/Message.h"

#include <QFileInfo>
#include <QString>

#include <filesystem>

namespace application::dm {

namespace {

std::string withoutWildcardTail(const std::string& path)
{
    std::string shortened = path;
    hx::io::Path::removeAsterixWildcardFromPathEnd(shortened);
    return shortened;
}

QFileInfo infoOf(const std::string& path)
{
    return QFileInfo(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
}

} // namespace

SmartPtr<FileExistence> FileExistence::create(const std::string& requestedPath, const std::string& localPath)
{
    SmartPtr<FileExistence> value(new FileExistence);
    value->requestedPath = requestedPath;
    value->localPath = localPath;
    return value;
}

bool FileExistence::exisits(const std::string& path)
{
    return infoOf(path).exists() || infoOf(withoutWildcardTail(path)).exists();
}

bool FileExistence::isFile(const std::string& path)
{
    return infoOf(path).isFile() || infoOf(withoutWildcardTail(path)).isDir();
}

std::string FileExistence::resolved(const std::string& path)
{
    std::error_code error;
    std::string text = std::filesystem::weakly_canonical(std::filesystem::path(path), error).lexically_normal().string();
    if (error)
        return std::string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool FileExistence::staysInside(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    const std::string base = resolved(folder);
    const std::string target = resolved(path);
    if (base.empty() || target.empty())
        return false;
    if (target == base)
        return true;
    const std::string prefix = base == "/" ? base : base + "/";
    return target.compare(0, prefix.size(), prefix) == 0;
}

void FileExistence::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType complex(message, "FileExistence");
    message.WriteString(localPath);
    message.WriteString(requestedPath);
    message.WriteBool(file);
    message.WriteBool(exists);
}

void FileExistence::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType complex(message);
    message.ReadString(localPath);
    message.ReadString(requestedPath);
    message.ReadBool(file);
    message.ReadBool(exists);
}

} // namespace application::dm
