// The handshake and the client's messages against the scripted server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "support/RfbScriptServer.h"

using namespace vncclient;
using rfb_test::RfbScriptServer;

namespace {

// One row of the handshake table. The rows are filled by position, so the order of the fields
// matters. A null `password` and an empty one are separate cases: both occur with the same
// scenario, and only the null one adds "_nopassword" to the test's name.
struct HandshakeCase {
  const char* scenario;
  const char* password;
  bool connects;
  // Whether the failure is a refused password.
  bool refused;
  // The bytes the server read, as hex, when the case pins them; empty: not looked at.
  const char* received;
};

class RfbHandshake : public ::testing::TestWithParam<HandshakeCase> {};

// Runs one scripted server and one client per row. The record's fields are checked before
// freeTestClient, the server's verdict and bytes after it.
TEST_P(RfbHandshake, EndsAsTheServerScriptExpects) {
  const HandshakeCase& c = GetParam();
  RfbScriptServer server(c.scenario);
  ASSERT_GT(server.port(), 0);
  rfbClient* client = rfb_test::newTestClient(c.password);
  EXPECT_EQ(rfb_test::connectTo(client, server), c.connects);
  // The comparison yields a plain bool, so any value other than rfbFalse counts as refused.
  EXPECT_EQ(client->passwordRefused != rfbFalse, c.refused);
  if (!c.connects) {
    EXPECT_EQ(client->serverSocket, -1);
  }
  rfb_test::freeTestClient(client);
  EXPECT_EQ(server.verdict(), "ok");
  // `received` must not be null, as its first character is read here. A row cannot demand that the
  // client sent nothing, since empty skips the check; GarbageGetsNoAnswer below compares with ""
  // itself.
  if (c.received[0]) {
    EXPECT_EQ(server.receivedHex(), c.received);
  }
}

// Twelve bytes as 24 hex digits. A row that expects exactly this also shows that the client sent
// nothing after its version answer, not even a chosen security type.
const char kAnswer38[] = "524642203030332e3030380a";

// Rows are numbered from 0 and the number ends up in the test's name, so a row inserted in the
// middle renames the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, RfbHandshake,
    ::testing::Values(HandshakeCase{"version_3_8.rfb", nullptr, true, false, ""},
                      HandshakeCase{"version_3_889.rfb", nullptr, true, false, ""},
                      HandshakeCase{"version_4_0.rfb", nullptr, true, false, ""},
                      HandshakeCase{"version_3_5.rfb", nullptr, true, false, ""},
                      HandshakeCase{"version_3_3.rfb", nullptr, true, false, ""},
                      HandshakeCase{"version_2_8.rfb", nullptr, true, false, ""},
                      HandshakeCase{"version_garbage.rfb", nullptr, false, false, ""},
                      HandshakeCase{"security_18_2.rfb", "secret", false, false, ""},
                      HandshakeCase{"security_2_18.rfb", "secret", true, false, ""},
                      HandshakeCase{"security_5_16.rfb", "secret", false, false, kAnswer38},
                      HandshakeCase{"none_3_7.rfb", nullptr, true, false, ""},
                      HandshakeCase{"vnc_auth_failed_3_8.rfb", "secret", false, true, ""},
                      HandshakeCase{"vnc_auth_empty_password.rfb", "", false, false, "524642203030332e3030380a02"},
                      HandshakeCase{"vnc_auth_empty_password.rfb", nullptr, false, false, "524642203030332e3030380a02"},
                      HandshakeCase{"huge_desktop_name.rfb", nullptr, false, false, ""},
                      HandshakeCase{"huge_reason.rfb", nullptr, false, false, kAnswer38},
                      HandshakeCase{"ms_logon_only.rfb", nullptr, false, false, "524642203030332e3030330a"},
                      HandshakeCase{"default_encodings.rfb", nullptr, true, false, ""}),
    [](const ::testing::TestParamInfo<HandshakeCase>& info) {
      std::string name = info.param.scenario;
      // Test names may hold only letters, digits and underscores, so the name is cut at the first
      // dot.
      name = name.substr(0, name.find('.')) + (info.param.password ? "" : "_nopassword");
      // The index keeps names unique when a scenario is used more than once: the two
      // empty-password rows become vnc_auth_empty_password_12 and
      // vnc_auth_empty_password_nopassword_13.
      return name + "_" + std::to_string(info.index);
    });

// A refusal whose reason would not fit the receive buffer, sent in full: the client stops at
// the length, before a byte of it is read. (The server is cut off in the middle of its sending,
// so its verdict is not looked at.)
TEST(RfbHandshakeReason, AReasonLongerThanTheReceiveBufferIsNotRead) {
  // The script is passed as text here, with `true` as second argument, instead of as a file name.
  // The zero byte offers no security types, which in RFB 3.8 means a reason follows; its length
  // 0x00061a80 is 400000, matching the repeat count.
  RfbScriptServer server(
      "text RFB 003.008\\n\n"
      "expect 524642203030332e3030380a\n"
      "send 00 00061a80\n"
      "repeat 400000 41\n"
      "wait\n",
      true);
  rfbClient* client = rfb_test::newTestClient();
  EXPECT_FALSE(rfb_test::connectTo(client, server));
  EXPECT_EQ(client->serverSocket, -1);
  EXPECT_EQ(client->desktopTitle, nullptr);
  rfb_test::freeTestClient(client);
  server.verdict();
}

TEST(RfbHandshakeInterrupt, AReadableInterruptDescriptorEndsAHandshakeTheServerStalls) {
  RfbScriptServer server("wait\n", true);
  rfbClient* client = rfb_test::newTestClient();
  int interrupt[2];
  ASSERT_EQ(pipe(interrupt), 0);
  // The byte is in the pipe before the connection starts, so the descriptor is already readable at
  // the client's first wait and no second thread is needed.
  ASSERT_EQ(write(interrupt[1], "x", 1), 1);
  client->interruptFd = interrupt[0];
  // The steady clock is used because a change of the system time cannot distort the measured span.
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(rfb_test::connectTo(client, server));
  // Without the interrupt the silent server would hold the handshake for its 30 s read time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // An interrupted handshake must not look like a wrong password to the caller.
  EXPECT_FALSE(client->passwordRefused);
  rfb_test::freeTestClient(client);
  close(interrupt[0]);
  close(interrupt[1]);
  EXPECT_EQ(server.verdict(), "ok");
}

TEST(RfbHandshakeVersion, GarbageGetsNoAnswerAndA35ServerGetsMessages9And10) {
  {
    // The inner block ends this server before the second one starts.
    RfbScriptServer server("version_garbage.rfb");
    rfbClient* client = rfb_test::newTestClient();
    EXPECT_FALSE(rfb_test::connectTo(client, server));
    rfb_test::freeTestClient(client);
    EXPECT_EQ(server.receivedHex(), "");
  }
  RfbScriptServer server("version_3_5.rfb");
  rfbClient* client = rfb_test::newTestClient();
  ASSERT_TRUE(rfb_test::connectTo(client, server));
  EXPECT_EQ(client->minorVersion, 5);
  EXPECT_TRUE(SupportsClient2Server(client, 9));
  EXPECT_TRUE(SupportsClient2Server(client, 10));
  EXPECT_STREQ(client->desktopTitle, "test");
  EXPECT_EQ(client->width, 4);
  EXPECT_EQ(client->height, 3);
  rfb_test::freeTestClient(client);
}

// The answer to the challenge of the 3.8 VNC-authentication scenario.
std::string authAnswer(const char* password) {
  RfbScriptServer server("security_2_18.rfb");
  rfbClient* client = rfb_test::newTestClient(password);
  // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
  // string does not allow.
  EXPECT_TRUE(rfb_test::connectTo(client, server));
  rfb_test::freeTestClient(client);
  // Each byte is two hex digits, so the answer starts at digit 26 and is 32 digits long. With
  // fewer than 26 digits received, substr throws.
  std::string hex = server.receivedHex();
  // version answer (12), chosen type (1), then the 16-byte answer
  return hex.substr(2 * 13, 32);
}

TEST(RfbVncAuthentication, AnswersWithDesOfTheChallengeAndTheFirstEightCharacters) {
  uint8_t challenge[16];
  // Gives 0x00, 0x11, 0x22 up to 0xff. These must be the bytes the scenario sends as its
  // challenge, or the comparison below fails.
  for (int i = 0; i < 16; ++i) challenge[i] = uint8_t(0x11 * i);
  // Encrypts in place: from here on `challenge` holds the expected answer.
  rfbClientEncryptBytes(challenge, "secret");
  char expected[33];
  // The size 3 leaves room for two digits and the terminator, which the next round overwrites; the
  // last one lands in expected[32].
  for (int i = 0; i < 16; ++i) snprintf(expected + 2 * i, 3, "%02x", challenge[i]);
  EXPECT_EQ(authAnswer("secret"), expected);
  EXPECT_EQ(authAnswer("passwordTooLong"), authAnswer("password"));
  // One character fewer gives another answer, so the eighth character still counts.
  EXPECT_NE(authAnswer("passwordTooLong"), authAnswer("passwor"));
}

TEST(RfbDes, EncryptsThePublishedVectorAndDecryptsItBack) {
  // FIPS test key 133457799BBCDFF1 with each byte bit-reversed, as VNC keys are taken.
  const uint8_t fipsKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  uint8_t key[8];
  for (int i = 0; i < 8; ++i) {
    key[i] = 0;
    // Bit b moves to bit 7 - b: 0x13 has bits 0, 1 and 4 set, which become 7, 6 and 3, giving
    // 0xC8.
    for (int b = 0; b < 8; ++b) key[i] |= uint8_t(((fipsKey[i] >> b) & 1) << (7 - b));
  }
  const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const uint8_t cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  uint8_t out[8], back[8];
  // The key and direction stay set for the rfbClientDes calls that follow, which take no key
  // themselves. 0 selects encryption and 1 decryption, so the key is set again before the way
  // back.
  rfbClientDesKey(key, 0);
  rfbClientDes(plain, out);
  EXPECT_EQ(0, memcmp(out, cipher, 8));
  rfbClientDesKey(key, 1);
  rfbClientDes(out, back);
  EXPECT_EQ(0, memcmp(back, plain, 8));
}

TEST(RfbArguments, TakesTheAddressAndItsDisplayNumber) {
  struct Case {
    // Numbers below 5900 are displays and are added to 5900: 1 gives 5901 and 5899 gives 11799.
    // The number 5900 itself is taken as the port.
    const char* address;
    int port;  // 5900 for a refused address: the default stays
  } cases[] = {{"host:1", 5901}, {"host:5899", 11799}, {"host:5900", 5900},
               {"host", 5900},   {"host:-1", 5900},   {"host:70000", 5900}};
  for (const Case& c : cases) {
    rfbClient* client = rfb_test::newTestClient();
    std::string address = c.address;
    char program[] = "quvenal";
    char* argv[] = {program, &address[0]};
    int argc = 2;
    // A repeater is not supported: the connection fails once the arguments are taken.
    client->repeaterHost = strdup("repeater");
    // A failed rfbInitClient leaves the record with the caller, so its port can still be read and
    // the record must still be freed.
    EXPECT_FALSE(rfbInitClient(client, &argc, argv));
    EXPECT_EQ(client->remotePort, c.port) << c.address;
    rfb_test::freeTestClient(client);
  }
}

TEST(RfbArguments, AnOptionAsTheLastArgumentIsTheAddressAndOptionsAreRemoved) {
  rfbClient* client = rfb_test::newTestClient();
  char program[] = "quvenal", quality[] = "-quality", seven[] = "7", last[] = "-quality";
  char* argv[] = {program, quality, seven, last};
  int argc = 4;
  client->repeaterHost = strdup("repeater");
  EXPECT_FALSE(rfbInitClient(client, &argc, argv));
  // The first "-quality" consumes the "7" and both leave argv, so argc falls from 4 to 2. The last
  // one has no value after it and stays as the address.
  EXPECT_EQ(client->qualityLevel, 7);
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "-quality");
  rfb_test::freeTestClient(client);
}

TEST(RfbClientMessages, PointerMonitorRequestAndEncodingLimitOnTheWire) {
  // the SupportedMessages rectangle announces nothing but message 12 in the client's set
  std::string announced = "send 00 00 0001 0000 0000 0000 0000 fffe0001\n"
                          "send 0010000000000000000000000000000000000000000000000000000000000000\n"
                          "send 0000000000000000000000000000000000000000000000000000000000000000\n";
  // The pointer message expects x as 0000 for the -5 sent, y as 000a for 10, and button mask 01.
  // Had the first monitor request been written, its bytes would have arrived where this message is
  // expected.
  std::string scenario = rfb_test::noneHandshake() + "expect 05 01 0000 000a\n" + announced + "expect 0c000000\nwait\n";
  RfbScriptServer server(scenario, true);
  rfbClient* client = rfb_test::newTestClient();
  ASSERT_TRUE(rfb_test::connectTo(client, server));
  EXPECT_TRUE(SendMonitorListRequest(client));  // not announced yet: nothing is sent
  EXPECT_TRUE(SendPointerEvent(client, -5, 10, 1));
  // Reads the announcement. Until this call the client works with the set it had after the
  // handshake, so the checks below depend on it.
  ASSERT_TRUE(handleVncServerMessage(client));
  // Message 12 is bit 4 of byte 1 in the announced set (12 = 8 + 4), the 0x10 in its second byte.
  // Message 3 would be in byte 0, which is zero.
  EXPECT_TRUE(SupportsClient2Server(client, 12));
  EXPECT_FALSE(SupportsClient2Server(client, 3));  // no more update requests either
  EXPECT_TRUE(SendMonitorListRequest(client));
  rfb_test::freeTestClient(client);
  EXPECT_EQ(server.verdict(), "ok");
}

TEST(RfbClientMessages, MoreThanTwentyOneWordsOfferTwentyOneEntriesAndNoLevels) {
  std::string words;
  for (int i = 0; i < 25; ++i) words += i ? " zlib" : "zlib";
  std::string scenario = "text RFB 003.008\\n\nexpect 524642203030332e3030380a\nsend 01 01\nexpect 01\n"
                         "send 00000000\nexpect 01\n"
                         "send 0004 0003 20180001 00ff00ff00ff 000810 000000 00000000\nread 20\n"
                         "expect 02 00 0015" + [] {
                           std::string entries;
                           // The count 0x0015 in the expected message is 21, followed by one zlib
                           // entry for each. The other four words and any level entries must be
                           // absent, or the count would differ.
                           for (int i = 0; i < 21; ++i) entries += " 00000006";
                           return entries;
                         }() + "\nread 10\nwait\n";
  RfbScriptServer server(scenario, true);
  rfbClient* client = rfb_test::newTestClient();
  // The record is given a pointer into `words`, so that string must stay alive and unchanged while
  // the client uses it.
  client->preferredEncodings = words.c_str();
  ASSERT_TRUE(rfb_test::connectTo(client, server));
  rfb_test::freeTestClient(client);
  EXPECT_EQ(server.verdict(), "ok");
}

TEST(RfbReading, LargeReadsBypassTheBufferAndSmallOnesFillIt) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  rfbClient* client = rfb_test::newTestClient();
  client->serverSocket = pair[0];
  std::string data(10140, 0);
  // Neighbouring bytes differ and the pattern repeats only after 256, so a small shift or a lost
  // byte shows in the comparisons.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  // Nobody reads yet, so the socket has to hold all 10000 bytes for this write to return.
  ASSERT_EQ(write(pair[1], data.data(), 10000), 10000);
  std::string out(10000, 0);
  ASSERT_TRUE(ReadFromRFBServer(client, &out[0], 10000));
  EXPECT_EQ(out, data.substr(0, 10000));
  EXPECT_EQ(client->readBuffered, 0);

  ASSERT_EQ(write(pair[1], data.data() + 10000, 40), 40);
  char first[40];
  ASSERT_TRUE(ReadFromRFBServer(client, first, 30));  // buffers all 40, hands out 30
  EXPECT_EQ(client->readBuffered, 10);
  ASSERT_EQ(write(pair[1], data.data() + 10040, 100), 100);
  char hundred[100];
  // The 10 bytes left over come first, then 90 of the 100 new ones, which leaves 10 buffered
  // again. The result therefore starts at offset 10030.
  ASSERT_TRUE(ReadFromRFBServer(client, hundred, 100));
  EXPECT_EQ(std::string(hundred, 100), data.substr(10030, 100));
  EXPECT_EQ(client->readBuffered, 10);
  close(pair[1]);
  // The 10 bytes still buffered cannot satisfy a request for 20, and the closed peer sends no
  // more.
  EXPECT_FALSE(ReadFromRFBServer(client, hundred, 20));  // the peer is gone
  rfb_test::freeTestClient(client);
}

// A cut text the interrupt cut short leaves the server reading whatever follows as the text's
// rest: no message is written after it, until the record's next connection.
TEST(RfbWriting, NothingIsWrittenAfterAWriteThatFailed) {
  int interrupt[2];
  ASSERT_EQ(pipe(interrupt), 0);
  ASSERT_EQ(write(interrupt[1], "x", 1), 1);
  rfbClient* client = rfb_test::newTestClient();
  // No handshake runs in this test, so the set of supported messages is filled directly.
  DefaultSupportedMessages(client);
  client->interruptFd = interrupt[0];
  const auto connect = [client] {
    int pair[2];
    // SOCK_NONBLOCK applies to both ends: the client's write cannot block inside the kernel when
    // the socket is full, and `arrived` gets an error instead of hanging once all is read.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    client->serverSocket = pair[0];
    return pair[1];
  };
  const auto arrived = [](int server) {
    char bytes[4096];
    size_t count = 0;
    // Drains the socket, so a later call counts only the bytes written since.
    for (ssize_t n; (n = read(server, bytes, sizeof bytes)) > 0;) count += size_t(n);
    return count;
  };
  int server = connect();
  // 4 << 20 is 4194304 bytes. Nobody reads during the send, so the client has to wait for room and
  // then meets the readable interrupt.
  const std::string text(4 << 20, 'x');
  EXPECT_FALSE(SendClientCutText(client, text.data(), int(text.size())));
  // This also empties the socket, so the sends below do not fail merely for want of room.
  EXPECT_GT(arrived(server), 0u) << "the text was not cut short";
  EXPECT_FALSE(SendKeyEvent(client, 0xffe1, rfbFalse));
  EXPECT_FALSE(SendFramebufferUpdateRequest(client, 0, 0, 4, 3, rfbTrue));
  EXPECT_EQ(arrived(server), 0u) << "a message followed the text cut short";

  rfbClientCleanup(client);
  close(server);
  server = connect();
  // The interrupt is still readable, yet this send succeeds: eight bytes fit in the new socket at
  // once.
  EXPECT_TRUE(SendKeyEvent(client, 0xffe1, rfbFalse));
  EXPECT_EQ(arrived(server), 8u);
  rfb_test::freeTestClient(client);
  close(server);
  close(interrupt[0]);
  close(interrupt[1]);
}

TEST(RfbCleanup, IsHarmlessTwiceAndOnARecordNeverConnected) {
  rfbClient* client = rfbGetClient(8, 3, 4);
  rfbClientCleanup(client);
  rfbClientCleanup(client);
  EXPECT_EQ(client->serverSocket, -1);
  EXPECT_EQ(client->remoteHost, nullptr);
  // rfbClientCleanup ends the connection but does not release the record itself, so it can be
  // called twice and plain free finishes the job.
  free(client);
}

}  // namespace
