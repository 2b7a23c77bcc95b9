// The sniffer: names read from real first bytes (a ClientHello that OpenSSL writes, through
// Python's ssl module; a QUIC Initial that Python's cryptography package seals), and
// connections through the SOCKS5 side of the mixed port routed by the name they carry.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core_fixture.h"
#include "platform/core/lib/route/sniff_parse.h"

namespace ovcoretest {
namespace {

using ovplat::core::Sniffed;

std::string pythonOutput(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return programOutput(argv);
}

// The first flight of a TLS client for `name`: its ClientHello record(s).
std::string clientHello(const std::string& name) {
  return pythonOutput(R"(
import ssl, sys
ctx = ssl.create_default_context()
incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
tls = ctx.wrap_bio(incoming, outgoing, server_hostname=sys.argv[1])
try:
    tls.do_handshake()
except ssl.SSLWantReadError:
    pass
sys.stdout.buffer.write(outgoing.read())
)", {name});
}

// A QUIC version 1 Initial carrying `hello` (a handshake message) in two CRYPTO frames, the
// second half first, sealed and protected as a client does.
std::string quicInitial(const std::string& hello) {
  std::string hex;
  for (unsigned char c : hello) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return pythonOutput(R"(
import hashlib, hmac, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def label(secret, name, length):
    full = b"tls13 " + name
    info = length.to_bytes(2, "big") + bytes([len(full)]) + full + b"\x00"
    return hmac.new(secret, info + b"\x01", hashlib.sha256).digest()[:length]
def varint(n):
    return bytes([n]) if n < 64 else (0x4000 | n).to_bytes(2, "big")
hello = bytes.fromhex(sys.argv[1])
dcid = bytes.fromhex("8394c8f03e515708")
initial = hmac.new(bytes.fromhex("38762cf7f55934b34d179ae6a4c80cadccbb7f0a"), dcid, hashlib.sha256).digest()
client = label(initial, b"client in", 32)
key, iv, hp = label(client, b"quic key", 16), label(client, b"quic iv", 12), label(client, b"quic hp", 16)
half = len(hello) // 2
frames = b"\x06" + varint(half) + varint(len(hello) - half) + hello[half:] + b"\x01" + b"\x06" + varint(0) + varint(half) + hello[:half]
payload = frames + b"\x00" * max(0, 1180 - len(frames))
pn = 2
header = bytes([0xc1]) + (1).to_bytes(4, "big") + bytes([len(dcid)]) + dcid + b"\x00" + b"\x00" + (0x4000 | (2 + len(payload) + 16)).to_bytes(2, "big") + pn.to_bytes(2, "big")
nonce = bytes(a ^ b for a, b in zip(iv, pn.to_bytes(12, "big")))
sealed = AESGCM(key).encrypt(nonce, payload, header)
mask = Cipher(algorithms.AES(hp), modes.ECB()).encryptor().update(sealed[2:18])
protected = bytearray(header)
protected[0] ^= mask[0] & 0x0f
protected[-2] ^= mask[1]
protected[-1] ^= mask[2]
sys.stdout.buffer.write(bytes(protected) + sealed)
)", {hex});
}

TEST(SniffParse, NamesComeFromRealFirstBytes) {
  const std::string hello = clientHello("Tls.Example.Test");
  ASSERT_GT(hello.size(), 100u);
  const std::string quic = quicInitial(hello.substr(5));  // the handshake message without its record header
  ASSERT_GT(quic.size(), 1200u);
  std::string tampered = quic;
  tampered[tampered.size() - 30] ^= 1;
  std::string version2 = quic;
  version2[4] = 2;
  struct Case {
    const char* what;
    Sniffed (*sniff)(std::string_view);
    std::string bytes;
    Sniffed::State state;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"a whole ClientHello", ovplat::core::sniffTls, hello, Sniffed::found, "tls.example.test"},
      {"its first three bytes", ovplat::core::sniffTls, hello.substr(0, 3), Sniffed::needMore, ""},
      {"its first half", ovplat::core::sniffTls, hello.substr(0, hello.size() / 2), Sniffed::needMore, ""},
      {"an HTTP request as TLS", ovplat::core::sniffTls, "GET / HTTP/1.1\r\n", Sniffed::none, ""},
      {"a request with a Host and port", ovplat::core::sniffHttp, "GET /x HTTP/1.1\r\nAccept: */*\r\nhost: Web.Test:8080\r\n\r\n",
       Sniffed::found, "web.test"},
      {"a head not yet whole", ovplat::core::sniffHttp, "POST /x HTTP/1.1\r\nAccept: */*\r\n", Sniffed::needMore, ""},
      {"a method cut short", ovplat::core::sniffHttp, "OPTI", Sniffed::needMore, ""},
      {"an address as the Host", ovplat::core::sniffHttp, "GET / HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n", Sniffed::none, ""},
      {"a head without a Host", ovplat::core::sniffHttp, "GET / HTTP/1.0\r\n\r\n", Sniffed::none, ""},
      {"a server-first greeting", ovplat::core::sniffHttp, "SSH-2.0-OpenSSH_9.2\r\n", Sniffed::none, ""},
      {"a ClientHello as HTTP", ovplat::core::sniffHttp, hello, Sniffed::none, ""},
      {"a QUIC Initial", ovplat::core::sniffQuic, quic, Sniffed::found, "tls.example.test"},
      {"a tampered Initial", ovplat::core::sniffQuic, tampered, Sniffed::none, ""},
      {"another QUIC version", ovplat::core::sniffQuic, version2, Sniffed::none, ""},
      {"a short datagram", ovplat::core::sniffQuic, quic.substr(0, 40), Sniffed::none, ""},
  };
  for (const auto& c : cases) {
    const Sniffed got = c.sniff(c.bytes);
    EXPECT_EQ(got.state, c.state) << c.what;
    EXPECT_EQ(got.name, c.name) << c.what;
  }
}

class SnifferTest : public CoreTest {
public:
  void start(const std::string& sniffer) {
    setup("log-level: debug\nhosts:\n  web.test: 127.0.0.1\n  other.test: 127.0.0.1\n" + sniffer +
          "rules:\n  - DOMAIN,blocked.test,REJECT\n  - DOMAIN,skipped.test,REJECT\n  - DOMAIN-SUFFIX,example.test,REJECT\n"
          "  - MATCH,DIRECT\n");
  }
  std::string sniffSection(bool override, const std::string& extra = "") const {
    return "sniffer:\n  enable: true\n  override-destination: " + std::string(override ? "true" : "false") +
           "\n  skip-domain: [skipped.test]\n" + extra + "  sniff:\n    HTTP: {ports: [" + std::to_string(sink.port()) +
           "]}\n    TLS: {ports: [" + std::to_string(echo.port()) + "]}\n";
  }
  // What a SOCKS5 client to ip:port gets back for `parts` written apart (the pause between them
  // lets the core read each on its own).
  std::string through(const std::string& ip, uint16_t to, const std::vector<std::string>& parts, size_t expect = 0) {
    const auto [fd, code] = socks5(port, ip, to);
    if (fd < 0) return "refused " + std::to_string(code);
    for (const auto& part : parts) {
      sendAll(fd, part);
      usleep(60000);
    }
    const std::string got = expect ? readSome(fd, expect) : readAll(fd);
    close(fd);
    return got;
  }
  EchoServer echo;
};

TEST_F(SnifferTest, ConnectionsToAnAddressAreRoutedByTheNameTheyCarry) {
  start(sniffSection(false));
  const std::string hello = clientHello("tls.example.test");
  const std::string otherHello = clientHello("fine.test");
  struct Case {
    const char* what;
    uint16_t port;
    std::vector<std::string> parts;
    std::string expected;  // a prefix; empty: closed without a byte
  };
  const std::string get = "GET /s HTTP/1.1\r\nHost: ";
  const std::vector<Case> cases = {
      {"a Host the rules refuse", sink.port(), {get + "blocked.test\r\n\r\n"}, ""},
      {"a Host the rules let through", sink.port(), {get + "web.test\r\n\r\n"}, "HTTP/1.1 200"},
      {"a Host in skip-domain", sink.port(), {get + "skipped.test\r\n\r\n"}, "HTTP/1.1 200"},
      {"a head split over two reads", sink.port(), {"GET /s HTTP/1.1\r\nHo", "st: blocked.test\r\n\r\n"}, ""},
      {"a ClientHello the rules refuse, split over two reads", echo.port(), {hello.substr(0, 40), hello.substr(40)}, ""},
      {"a ClientHello let through, split", echo.port(), {otherHello.substr(0, 40), otherHello.substr(40)}, otherHello},
      {"garbage", echo.port(), {std::string("\x16\x03\x01\x00\x05garbage-after", 18)}, std::string("\x16\x03\x01\x00\x05garbage-after", 18)},
      {"bytes that are no protocol", echo.port(), {"\x01\x02\x03 plain"}, "\x01\x02\x03 plain"},
  };
  for (const auto& c : cases) {
    const std::string got = through("127.0.0.1", c.port, c.parts, c.port == echo.port() ? c.expected.size() : 0);
    if (c.expected.empty()) EXPECT_EQ(got, "") << c.what;
    else EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.what;
  }
  // A client that waits for the server first is carried once the sniffer stops waiting.
  const auto [fd, code] = socks5(port, "127.0.0.1", echo.port());
  ASSERT_EQ(code, 0);
  usleep(500000);
  sendAll(fd, "late");
  EXPECT_EQ(readSome(fd, 4), "late");
  close(fd);
  // The sniffed name is the connection's host in its record.
  const auto [held, heldCode] = socks5(port, "127.0.0.1", sink.port());
  ASSERT_EQ(heldCode, 0);
  sendAll(held, "GET /held HTTP/1.1\r\nHost: web.test\r\n\r\n");
  EXPECT_NE(readSome(held, 12).find("200"), std::string::npos);
  EXPECT_EQ(connectionTo("web.test")["metadata"]["destinationIP"], "127.0.0.1");
  close(held);
}

TEST_F(SnifferTest, OverrideDestinationDialsTheSniffedName) {
  start(sniffSection(true));
  // Nothing answers at this address; the name in the request leads to the sink.
  EXPECT_EQ(through("192.0.2.1", sink.port(), {"GET /o HTTP/1.1\r\nHost: web.test\r\n\r\n"}).substr(0, 12), "HTTP/1.1 200");
}

TEST_F(SnifferTest, SkippedSourcesAndDestinationsAreNotSniffed) {
  for (const std::string skip : {"  skip-src-address: [127.0.0.0/8]\n", "  skip-dst-address: [127.0.0.1/32]\n"}) {
    start(sniffSection(false, skip));
    EXPECT_EQ(through("127.0.0.1", sink.port(), {"GET /s HTTP/1.1\r\nHost: blocked.test\r\n\r\n"}).substr(0, 12), "HTTP/1.1 200") << skip;
  }
  // A destination given by name is sniffed only when force-domain names it.
  start(sniffSection(false, "  force-domain: [+.other.test]\n"));
  EXPECT_EQ(through("web.test", sink.port(), {"GET /s HTTP/1.1\r\nHost: blocked.test\r\n\r\n"}).substr(0, 12), "HTTP/1.1 200");
  pipe.result("log.start");
  EXPECT_EQ(through("other.test", sink.port(), {"GET /s HTTP/1.1\r\nHost: blocked.test\r\n\r\n"}), "");
  pipe.result("core.initialized");
  std::string lines;
  for (const auto& e : pipe.takeEvents("log")) lines += e["Payload"].get<std::string>() + "\n";
  EXPECT_NE(lines.find("rejected by REJECT (DOMAIN(blocked.test))"), std::string::npos) << lines;
}

TEST_F(SnifferTest, AQuicInitialRoutesItsFlowByTheNameInside) {
  UdpEcho udp;
  start(sniffSection(false) + "    QUIC: {ports: [" + std::to_string(udp.port()) + "]}\n");
  const std::string allowed = quicInitial(clientHello("fine.test").substr(5));
  const std::string refused = quicInitial(clientHello("quic.example.test").substr(5));
  ASSERT_GT(allowed.size(), 1200u);
  UdpAssociationClient first(port);
  EXPECT_TRUE(first.roundTrip(udp.port(), allowed, udpHeader(udp.port()) + allowed));
  const int echoed = udp.count();
  UdpAssociationClient second(port);
  for (int i = 0; i < 3; ++i) second.send(udp.port(), refused);
  EXPECT_EQ(second.receive(), "");
  EXPECT_EQ(udp.count(), echoed);
}

TEST_F(SnifferTest, DamagedKeysAreRefusedByName) {
  struct Case {
    std::string text, named;
  };
  for (const auto& c : std::vector<Case>{{"sniffer: {enable: maybe}\n", "sniffer enable"},
                                         {"sniffer: {sniff: {TLS: {ports: [70000]}}}\n", "sniffer sniff TLS ports"},
                                         {"sniffer: {sniff: {TLS: {ports: [\"9-1\"]}}}\n", "runs backwards"},
                                         {"sniffer: {skip-dst-address: [nowhere]}\n", "sniffer skip-dst-address"},
                                         {"sniffer: {force-domain: x}\n", "sniffer force-domain must be a list"}}) {
    const std::string why = setupRefusal(c.text);
    EXPECT_NE(why.find(c.named), std::string::npos) << c.text << ": " << why;
  }
  // A protocol or key the core does not sniff is named, and the rest applies.
  pipe.result("log.start");
  const std::string path = dir.write("ok.yaml", "sniffer:\n  enable: true\n  sniffing: [tls]\n  sniff: {SSH: {ports: [22]}, HTTP: {}}\n");
  pipe.result("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}});
  std::string told;
  for (const auto& e : pipe.takeEvents("log")) told += e["Payload"].get<std::string>() + "\n";
  EXPECT_NE(told.find("sniffer sniffing is not a sniffer key"), std::string::npos) << told;
  EXPECT_NE(told.find("sniffer sniff \"SSH\": no such protocol"), std::string::npos) << told;
}

}  // namespace
}  // namespace ovcoretest
