// A real VNC server for the client's tests: x11vnc serving an Xvfb display of its own through a
// local stream socket in a temporary folder, so tests side by side share no port or display.
#pragma once

#include <string>
#include <sys/types.h>

namespace rfb_test {

class RfbRealServer {
 public:
  // `password` empty: security None; otherwise VNC authentication with it.
  RfbRealServer(int width, int height, const std::string& password = "");
  ~RfbRealServer();
  bool ready() const { return !socketPath_.empty(); }
  const std::string& socketPath() const { return socketPath_; }
  const std::string& display() const { return display_; }
  // Runs an X client program on the display; its exit status.
  int runOnDisplay(const std::string& command) const;

 private:
  std::string folder_, display_, socketPath_;
  pid_t xvfb_ = -1, vnc_ = -1;
};

}  // namespace rfb_test
