#include "support/RfbScriptServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace rfb_test {

namespace {

std::string scriptReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

char* scriptPassword(vncclient::rfbClient* client) {
  const char* password = static_cast<const char*>(vncclient::rfbClientGetClientData(client, nullptr));
  return password ? strdup(password) : nullptr;
}

}  // namespace

RfbScriptServer::RfbScriptServer(const std::string& scenario, bool inlineText) {
  std::string path = std::string(RFB_SCENARIOS) + "/" + scenario;
  if (inlineText) {
    char name[] = "/tmp/rfb_scenario_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    std::ofstream(name) << scenario;
    scenarioFile_ = path = name;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    execl(RFB_PYTHON, RFB_PYTHON, "-S", RFB_SCRIPT_SERVER, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  out_ = pipeFds[0];
  std::string line = scriptReadLine(out_);
  if (line.rfind("port ", 0) == 0) port_ = atoi(line.c_str() + 5);
}

RfbScriptServer::~RfbScriptServer() {
  if (!collected_ && pid_ > 0) kill(pid_, SIGKILL);
  collect();
  if (!scenarioFile_.empty()) unlink(scenarioFile_.c_str());
}

void RfbScriptServer::collect() {
  if (collected_) return;
  collected_ = true;
  for (std::string line = scriptReadLine(out_); !line.empty(); line = scriptReadLine(out_)) {
    if (line.rfind("received ", 0) == 0) received_ = line.substr(9);
    else verdict_ = line;
  }
  close(out_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string RfbScriptServer::verdict() {
  collect();
  return verdict_;
}

std::string RfbScriptServer::receivedHex() {
  collect();
  return received_;
}

std::string noneHandshake(int width, int height) {
  char init[128];
  snprintf(init, sizeof init, "send %04x%04x 20180001 00ff00ff00ff 000810 000000 00000004 74657374\n", width,
           height);
  return std::string("text RFB 003.008\\n\nexpect 524642203030332e3030380a\nsend 01 01\nexpect 01\n"
                     "send 00000000\nexpect 01\n") +
         init + "read 20\nread 4\nread 76\nread 10\n";
}

vncclient::rfbClient* newTestClient(const char* password) {
  vncclient::rfbClient* client = vncclient::rfbGetClient(8, 3, 4);
  vncclient::rfbClientSetClientData(client, nullptr, const_cast<char*>(password));
  client->getPassword = scriptPassword;
  client->newSizeSupported = 1;  // as the viewer asks
  return client;
}

bool connectTo(vncclient::rfbClient* client, const RfbScriptServer& server) {
  std::string address = server.address();
  char program[] = "quvenal";
  char* argv[] = {program, &address[0]};
  int argc = 2;
  return vncclient::rfbInitClient(client, &argc, argv) != vncclient::rfbFalse;
}

void freeTestClient(vncclient::rfbClient* client) {
  vncclient::rfbClientCleanup(client);
  free(client->frameBuffer);
  free(client->cursorSource);
  free(client->cursorMask);
  for (vncclient::rfbClientData* entry = client->clientDataList; entry;) {
    vncclient::rfbClientData* next = entry->next;
    delete entry;
    entry = next;
  }
  free(client);
}

}  // namespace rfb_test
