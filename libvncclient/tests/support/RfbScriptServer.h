// Runs the scripted RFB server (testing/rfb_script_server.py) on one scenario and a client
// record connected to it.
#pragma once

#include <string>

#include "rfb/rfbclient.h"

namespace rfb_test {

class RfbScriptServer {
 public:
  // A scenario file under testing/scenarios, or the scenario's own text when `inlineText`.
  explicit RfbScriptServer(const std::string& scenario, bool inlineText = false);
  ~RfbScriptServer();
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits for the server's end; "ok" or "fail ..." and the bytes it read (hex).
  std::string verdict();
  std::string receivedHex();

 private:
  void collect();

  int pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  bool collected_ = false;
  std::string verdict_, received_, scenarioFile_;
};

// The server side of a 3.8 handshake with security None and a 4 x 3 desktop, then the client's
// pixel format, encodings and first update request consumed.
std::string noneHandshake(int width = 4, int height = 3);
// A record with the viewer's pixel format, and `password` (when not null) as its password.
vncclient::rfbClient* newTestClient(const char* password = nullptr);
// Connects the record to the server; the record's own result.
bool connectTo(vncclient::rfbClient* client, const RfbScriptServer& server);
// Releases the record and its frame buffer.
void freeTestClient(vncclient::rfbClient* client);

}  // namespace rfb_test
