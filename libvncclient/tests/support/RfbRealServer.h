// A real VNC server for the client's tests, serving through a local stream socket in a temporary
// folder, so tests side by side share no port or display: x11vnc on an Xvfb display of its own,
// TigerVNC's Xvnc, which is an X server and a VNC server in one, or the test server built on
// libvncserver (testing/rfb_library_server.cpp), which shows a screen of its own to one client.
#pragma once

#include "xserver/XServerStart.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rfb_test {

class RfbRealServer {
 public:
  // TigerVNC's Xvnc with VNC authentication among its security types; the options go on its
  // command line as they are ("-SecurityTypes", "VncAuth").
  struct Xvnc {
    std::vector<std::string> options;
  };
  // The libvncserver test server, security None, showing one of rfb_library_screen.h's patterns.
  struct Library {
    std::string pattern = "bands";
  };

  // x11vnc with the options the remote host starts it with, on a TigerVNC Xvnc display that
  // RandR resizes to any size from 32 x 32 (Xvfb only shrinks, to the modes it started with).
  struct ResizableX11vnc {};

  // x11vnc on Xvfb. `password` empty: security None; otherwise VNC authentication with it.
  RfbRealServer(int width, int height, const std::string& password = "");
  RfbRealServer(const Xvnc& xvnc, int width, int height, const std::string& password);
  RfbRealServer(const Library&, int width, int height);
  RfbRealServer(const ResizableX11vnc&, int width, int height);
  ~RfbRealServer();
  bool ready() const { return !socketPath_.empty(); }
  const std::string& socketPath() const { return socketPath_; }
  const std::string& display() const { return display_; }
  // Runs an X client program on the display (none for the libvncserver server); its exit status.
  int runOnDisplay(const std::string& command) const;
  // The libvncserver server only: hands it one command line ("bell", "cut HEX"), and what it has
  // written so far (a "cut HEX" line per cut text from the client).
  bool command(const std::string& line) const;
  std::string output() const;

 private:
  bool makeFolder();
  // Starts the X server, which writes its display number to descriptor 3 once it accepts clients.
  bool startDisplay(std::vector<std::string> command);
  // Starts the VNC server with its output in the folder and, when `commands` is given, its
  // standard input on a pipe whose other end `commands` receives.
  void startVnc(const std::vector<std::string>& command, int* commands = nullptr);
  // The server's socket once it is there (some seconds on a loaded machine).
  void awaitSocket(const std::string& socketPath);

  std::string folder_, display_, socketPath_;
  std::optional<test_support::DisplayNumber> number_;
  pid_t xserver_ = -1, vnc_ = -1;
  int commands_ = -1;
};

}  // namespace rfb_test
