#include "ftp/ExternalClientConfiguration.h"

#include "ftp/ExternalClientTexts.h"
#include "ftp/PrivateFile.h"
#include "io/Path.h"
#include "io/unix/ReadAll.h"
#include "io/unix/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace service {

namespace {

const std::string cSettingsFolder = ".config/quvenal Software (melko)/filezilla/";
const std::string cKnownHostsFolder = ".putty/";
const std::string cFilezillaPuttyFilename = "sshhostkeys";

// The file's lines but those that start with the name and a blank; none for a missing file.
// False when the file is there but cannot be read to its end: other programs share it, and
// replacing it with what was read would drop their servers' lines. Only a regular file is
// read: the open of a pipe at the name would wait for a writer for good.
bool linesOfOtherServers(const std::string& path, const std::string& name, std::string& kept)
{
    kept.clear();
    const int fd = hx::io::openRegularFollowingLinks(path, O_RDONLY);
    if (fd < 0)
        return errno == ENOENT;
    std::string text;
    const bool read = hx::io::readAll(fd, text);
    ::close(fd);
    if (!read)
        return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, name.size() + 1, name + " ") != 0)
            kept += line + "\n";
    return true;
}

} // namespace

ExternalClientConfiguration::ExternalClientConfiguration(std::string homeFolder, std::string desktopFolder)
    : mHomeFolder(std::move(homeFolder)), mDesktopFolder(std::move(desktopFolder))
{
}

bool ExternalClientConfiguration::createFileZillaXmlFile(const sl::Url& socks5)
{
    if (!writeContentToFile(createFileZillaXmlFileName(), createFileZillaXML(socks5)))
        return false;
    mSocks5 = socks5;
    return true;
}

bool ExternalClientConfiguration::createConfigFile(const sl::Url_w_SSH_Auth& server, const sl::Url& socks5)
{
    if (!startDataHasChanged(server, socks5))
        return true;
    if (!(mSocks5 && mSocks5->equals(socks5)) && !createFileZillaXmlFile(socks5))
        return false;
    if (!createFilezillaPuttyReg(server) || !createSiteManagerXmlFile(server))
        return false;
    mServer = server;
    return true;
}

bool ExternalClientConfiguration::registerServerForAuth(const sl::Url_w_SSH_Auth& server)
{
    return createFilezillaPuttyReg(server);
}

bool ExternalClientConfiguration::startDataHasChanged(const sl::Url_w_SSH_Auth& server, const sl::Url& socks5) const
{
    return !mServer || !mServer->equals(server) || !mSocks5 || !mSocks5->equals(socks5);
}

std::string ExternalClientConfiguration::getSettingsDirectory() const
{
    const std::string folder = mHomeFolder + cSettingsFolder;
    hx::io::CreatePath(folder, false); // a folder that cannot be made fails the write after it
    return folder;
}

std::string ExternalClientConfiguration::createSiteManagerXmlFileName() const
{
    return getSettingsDirectory() + "sitemanager.xml";
}

std::string ExternalClientConfiguration::createFileZillaXmlFileName() const
{
    return getSettingsDirectory() + "filezilla.xml";
}

std::string ExternalClientConfiguration::knownHostsFileName() const
{
    return mHomeFolder + cKnownHostsFolder + cFilezillaPuttyFilename;
}

bool ExternalClientConfiguration::createSiteManagerXmlFile(const sl::Url_w_SSH_Auth& server) const
{
    return writeContentToFile(createSiteManagerXmlFileName(), createSiteManagerXML(server, mDesktopFolder));
}

// The server's line replaces an earlier line of the same server, so the file holds one line
// per server however often it is registered.
bool ExternalClientConfiguration::createFilezillaPuttyReg(const sl::Url_w_SSH_Auth& server) const
{
    const std::string line = createFilezillaPuttyRegContent(server);
    if (line.empty())
        return false;
    hx::io::CreatePath(mHomeFolder + cKnownHostsFolder, false);
    const std::string path = knownHostsFileName();
    std::string kept;
    return linesOfOtherServers(path, knownHostsName(server), kept) && writeContentToFile(path, kept + line);
}

} // namespace service
