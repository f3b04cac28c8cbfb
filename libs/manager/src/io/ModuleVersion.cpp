#include "io/ModuleVersion.h"

#include "io/BuildVersion.h"
#include "io/Path.h"
#include "io/unix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <map>

namespace hx::io {

const char* const kDefaultModuleVersion = "15.0.0.0";

namespace {

const std::string kScriptMarker = "#version=";
// Beside a program outside any bundle: "<program>.version" holding the version text.
const char* const kVersionFileSuffix = ".version";
constexpr size_t kMaxVersionLength = 64;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Digits, letters and ". - + _" only, so a tool's message never passes for a version.
bool isVersionText(const std::string& text)
{
    if (text.empty() || text.size() > kMaxVersionLength)
        return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '+' && c != '_')
            return false;
    return true;
}

// Opens the regular file at the path (a link followed) for reading. Anything else there, a pipe
// among them, is opened without waiting for its other end and counts as no file: the update's
// search reads the versions of the programs in the repository.
bool openRegularForReading(QFile& file, const std::string& path)
{
    const int fd = openRegularFollowingLinks(path, O_RDONLY);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

// The next line of the file without its line break.
std::string nextLine(QFile& file)
{
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    return line.toStdString();
}

std::string scriptVersion(const std::string& path)
{
    QFile script;
    std::string version;
    if (!openRegularForReading(script, path))
        return version;
    while (!script.atEnd()) {
        const std::string line = nextLine(script);
        size_t marker = line.find(kScriptMarker);
        if (marker != std::string::npos)
            version = line.substr(marker + kScriptMarker.size());
    }
    return version;
}

std::string versionFileBeside(const std::string& program)
{
    QFile file;
    std::string line;
    if (openRegularForReading(file, program + kVersionFileSuffix))
        line = nextLine(file);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return isVersionText(line) ? line : std::string();
}

QStringList folderNames(const std::string& path)
{
    QString folder = QDir::toNativeSeparators(QString::fromStdString(Path(path, true).GetDirectory()));
    return folder.split(QDir::separator(), Qt::SkipEmptyParts);
}

// The string values of the information file's keys.
std::map<QString, QString> readPlistStrings(const QString& plistPath)
{
    std::map<QString, QString> values;
    QFile file;
    if (!openRegularForReading(file, QFile::encodeName(plistPath).toStdString()))
        return values;
    QXmlStreamReader xml(&file);
    QString key;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else if (xml.name() == QLatin1String("string") && !key.isEmpty()) {
            values[key] = xml.readElementText().trimmed();
            key.clear();
        } else if (xml.name() != QLatin1String("plist") && xml.name() != QLatin1String("dict")) {
            key.clear();
        }
    }
    return values;
}

} // namespace

bool isWithinAppBundle(const std::string& path)
{
    int bundles = 0;
    for (const QString& name : folderNames(path))
        if (name.contains(QLatin1String(".app")))
            ++bundles;
    return bundles == 1;
}

QString findInfoPlistWithinBundle(const std::string& path)
{
    QString plist;
    for (const QString& name : folderNames(path)) {
        plist += QDir::separator() + name;
        if (name == QLatin1String("Contents"))
            return plist + QDir::separator() + QStringLiteral("Info.plist");
    }
    return QString();
}

std::string extractVersionFromInfoPlist(const QString& plistPath)
{
    auto values = readPlistStrings(plistPath);
    std::string shortVersion = values[QStringLiteral("CFBundleShortVersionString")].toStdString();
    std::string build = values[QStringLiteral("CFBundleVersion")].toStdString();
    if (!isVersionText(shortVersion) || !isVersionText(build))
        return std::string();
    return shortVersion + "." + build;
}

std::string getModuleVersion(const std::string& modulePath)
{
    if (endsWith(modulePath, ".sh"))
        return scriptVersion(modulePath);
    std::string version;
    if (modulePath == getProcessPathWithName())
        version = kBuildVersion;
    else if (isWithinAppBundle(modulePath))
        version = extractVersionFromInfoPlist(findInfoPlistWithinBundle(modulePath));
    else
        version = versionFileBeside(modulePath);
    return version.empty() ? kDefaultModuleVersion : version;
}

} // namespace hx::io
