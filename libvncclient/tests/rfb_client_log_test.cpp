// The library's default log line under the person's locale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "rfb/rfbclient.h"

using namespace vncclient;

namespace {

// Gives the process the time category of a locale, compiled from the system's locale sources
// into a folder of the test's own, as a program started under that locale has it.
class CompiledTimeLocale {
 public:
  explicit CompiledTimeLocale(const std::string& language) {
    char folder[] = "/tmp/rfb_client_log_XXXXXX";
    if (!mkdtemp(folder)) {
      whyNot_ = "no folder for the locale";
      return;
    }
    folder_ = folder;
    const std::string name = language + ".UTF-8";
    // localedef ends with 1 for warnings about the sources; the locale is written then too.
    const std::string command =
        "localedef -i " + language + " -f UTF-8 '" + folder_ + "/" + name + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) {
      whyNot_ = "localedef could not be run";
      return;
    }
    const char* oldPath = std::getenv("LOCPATH");
    if (oldPath) oldPath_ = oldPath;
    oldLocale_ = std::setlocale(LC_TIME, nullptr);
    setenv("LOCPATH", folder_.c_str(), 1);
    if (!std::setlocale(LC_TIME, name.c_str()))
      whyNot_ = "no locale " + name + " could be compiled (package locales)";
  }
  ~CompiledTimeLocale() {
    if (!oldLocale_.empty()) std::setlocale(LC_TIME, oldLocale_.c_str());
    if (oldPath_)
      setenv("LOCPATH", oldPath_->c_str(), 1);
    else
      unsetenv("LOCPATH");
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  CompiledTimeLocale(const CompiledTimeLocale&) = delete;
  CompiledTimeLocale& operator=(const CompiledTimeLocale&) = delete;

  bool active() const { return whyNot_.empty(); }
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::string folder_;
  std::optional<std::string> oldPath_;
  std::string oldLocale_;
  std::string whyNot_;
};

// What the default log writes to standard error for the message.
std::string defaultLogLine(const char* message) {
  std::fflush(stderr);
  const int savedError = dup(STDERR_FILENO);
  std::FILE* capture = std::tmpfile();
  dup2(fileno(capture), STDERR_FILENO);
  rfbDefaultClientLog("%s", message);
  std::fflush(stderr);
  dup2(savedError, STDERR_FILENO);
  close(savedError);
  std::string line(static_cast<size_t>(std::ftell(capture)), '\0');
  std::rewind(capture);
  line.resize(std::fread(line.data(), 1, line.size(), capture));
  std::fclose(capture);
  return line;
}

// Tibetan's and Dzongkha's time of day ("%X") does not fit the stamp beside the date: the line
// still starts with the date and a time, and holds nothing the library did not write.
TEST(RfbClientLog, EachLineStartsWithTheDateAndTimeUnderAnyLocale) {
  const std::regex stampedLine(
      "[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} Connected to the VNC server\n");
  for (const char* language : {"bo_CN", "dz_BT"}) {
    const CompiledTimeLocale locale(language);
    if (!locale.active()) GTEST_SKIP() << locale.whyNot();
    const std::string line = defaultLogLine("Connected to the VNC server\n");
    EXPECT_TRUE(std::regex_match(line, stampedLine)) << language << ": " << line;
  }
}

}  // namespace
