#include "support/TunnelTestSupport.h"

#include "tunnel/Log.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tx::test {

bool runUntil(Context& context, const std::function<bool()>& done)
{
    context.ioService().restart();
    while (!done()) {
        if (context.ioService().run_one_for(std::chrono::seconds(10)) == 0)
            return false;
    }
    return true;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tunnel_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedMinLogLevel::ScopedMinLogLevel(int level) : found_(minLogLevel())
{
    setMinLogLevel(level);
}

ScopedMinLogLevel::~ScopedMinLogLevel()
{
    setMinLogLevel(found_);
}

LogCapture::LogCapture()
{
    if (!setLogfile(folder_.file("log.txt")))
        throw std::runtime_error("cannot open the test log");
}

LogCapture::~LogCapture()
{
    setLogfile("");
}

std::vector<std::string> LogCapture::lines() const
{
    std::istringstream in(readFile(folder_.file("log.txt")));
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool LogCapture::contains(const std::string& text) const
{
    return readFile(folder_.file("log.txt")).find(text) != std::string::npos;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace tx::test
