#include "support/RfbRealServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rfb_test {

namespace {

pid_t realSpawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A group of its own: a server that signals its group on exit must not reach the test.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, argv[0], actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return failed ? -1 : pid;
}

// Each server's whole group is asked to end first: a server killed outright leaves its shared
// memory segments behind, and the machine's few thousand run out after some hundred test runs.
// x11vnc may not end on SIGTERM once its display is gone, so a group still there after two
// seconds is killed.
void realStop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int waited = 0; waited < 200; ++waited) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      kill(-pid, SIGKILL);  // what else the group started
      return;
    }
    usleep(10000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string realGeometry(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

RfbRealServer::RfbRealServer(int width, int height, const std::string& password) {
  const std::string screen = realGeometry(width, height) + "x24";
  if (!makeFolder() || !startDisplay({"Xvfb", "-screen", "0", screen, "-noreset"})) return;
  std::string socketPath = folder_ + "/vnc";
  // x11vnc refuses to run at all when it sees a WAYLAND_DISPLAY, as a runner in a Wayland session
  // hands on, even for a display of its own.
  std::vector<std::string> vnc = {"env", "-u", "WAYLAND_DISPLAY", "x11vnc", "-display", display_, "-unixsock",
                                  socketPath, "-rfbport", "0", "-forever", "-shared", "-quiet", "-noxdamage",
                                  "-nocursor", "-wait", "10", "-defer", "10"};
  if (password.empty()) {
    vnc.push_back("-nopw");
  } else {
    vnc.insert(vnc.end(), {"-passwd", password});
  }
  startVnc(vnc);
  awaitSocket(socketPath);
}

RfbRealServer::RfbRealServer(const Library& library, int width, int height) {
  if (!makeFolder()) return;
  const std::string socketPath = folder_ + "/vnc";
  startVnc({RFB_LIBRARY_SERVER, socketPath, std::to_string(width), std::to_string(height), library.pattern},
           &commands_);
  awaitSocket(socketPath);
}

RfbRealServer::RfbRealServer(const Xvnc& xvnc, int width, int height, const std::string& password) {
  if (!makeFolder()) return;
  // The password in the file form TigerVNC reads.
  const std::string passwordFile = folder_ + "/passwd";
  if (std::system(("printf '%s\\n' '" + password + "' | tigervncpasswd -f > " + passwordFile).c_str()) != 0) return;
  const std::string socketPath = folder_ + "/vnc";
  std::vector<std::string> command = {"Xvnc", "-geometry", realGeometry(width, height), "-depth", "24",
                                      "-rfbunixpath", socketPath, "-rfbport", "-1", "-PasswordFile", passwordFile,
                                      "-noreset"};
  command.insert(command.end(), xvnc.options.begin(), xvnc.options.end());
  if (startDisplay(command)) awaitSocket(socketPath);
}

RfbRealServer::RfbRealServer(const ResizableX11vnc&, int width, int height) {
  if (!makeFolder()) return;
  // Xvnc's own VNC service is off: only x11vnc serves this display. Unlike the remote host's, this
  // x11vnc paints no pointer into the picture ("-nocursor"), so that the picture is the screen.
  if (!startDisplay({"Xvnc", "-geometry", realGeometry(width, height), "-depth", "24", "-rfbport", "-1",
                     "-SecurityTypes", "None", "-noreset"}))
    return;
  const std::string socketPath = folder_ + "/vnc";
  startVnc({"env", "-u", "WAYLAND_DISPLAY", "x11vnc", "-display", display_, "-unixsock", socketPath, "-rfbport", "0",
            "-forever", "-shared", "-nopw", "-norc", "-nocmds", "-quiet", "-noxfixes", "-nocursor"});
  awaitSocket(socketPath);
}

bool RfbRealServer::makeFolder() {
  char folder[] = "/tmp/rfb_real_XXXXXX";
  if (!mkdtemp(folder)) return false;
  folder_ = folder;
  return true;
}

bool RfbRealServer::startDisplay(std::vector<std::string> command) {
  const test_support::XServerStart oneStartAtATime;
  const std::string& display = number_.emplace().display();
  int ends[2];
  if (display.empty() || pipe(ends) != 0) return false;
  command.insert(command.begin() + 1, {display, "-displayfd", "3"});
  const std::vector<std::string>& ownSocketOnly = test_support::XServerStart::ownSocketOnly();
  command.insert(command.end(), ownSocketOnly.begin(), ownSocketOnly.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "/xserver.err").c_str(), O_WRONLY | O_CREAT, 0600);
  xserver_ = realSpawn(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  std::string number;
  char c;
  while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
  close(ends[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  return true;
}

void RfbRealServer::startVnc(const std::vector<std::string>& command, int* commands) {
  int ends[2] = {-1, -1};
  if (commands && pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (commands) posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, (folder_ + "/vnc.out").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "/vnc.err").c_str(), O_WRONLY | O_CREAT, 0600);
  vnc_ = realSpawn(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!commands) return;
  close(ends[0]);
  *commands = ends[1];
}

void RfbRealServer::awaitSocket(const std::string& socketPath) {
  for (int i = 0; i < 300; ++i) {
    struct stat info;
    if (stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      socketPath_ = socketPath;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

RfbRealServer::~RfbRealServer() {
  if (commands_ >= 0) close(commands_);
  realStop(vnc_);
  realStop(xserver_);
  if (!folder_.empty()) std::system(("rm -rf " + folder_).c_str());
}

bool RfbRealServer::command(const std::string& line) const {
  // A server that has gone fails the write instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  const std::string text = line + "\n";
  return commands_ >= 0 && write(commands_, text.data(), text.size()) == ssize_t(text.size());
}

std::string RfbRealServer::output() const {
  std::ifstream file(folder_ + "/vnc.out", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int RfbRealServer::runOnDisplay(const std::string& command) const {
  return std::system(("DISPLAY=" + display_ + " " + command).c_str());
}

}  // namespace rfb_test
