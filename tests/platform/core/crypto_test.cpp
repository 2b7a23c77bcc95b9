// The primitives under the 2022 Shadowsocks ciphers: BLAKE3 against the b3sum tool (Debian's
// b3sum package) across chunk and tree boundaries, fed whole and in pieces; HChaCha20 against
// OpenSSL's ChaCha20 block; the packet replay window; the keys a 2022 cipher accepts.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "harness.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/crypto/blake3.h"
#include "platform/core/lib/crypto/xchacha20_poly1305.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"
#include "hex_text.h"
#include "ss2022_server.h"

namespace ovcoretest {
namespace {

using namespace ovplat::core;

// The input pattern of the published BLAKE3 vectors: byte i is i % 251.
std::string pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = char(i % 251);
  return out;
}

// b3sum's hex output for the file, with `options` before it (and standard input from `stdinFile`).
std::string b3sum(const std::string& options, const std::string& file, const std::string& stdinFile = "") {
  const std::string command = "b3sum --no-names " + options + " '" + file + "'" + (stdinFile.empty() ? "" : " < '" + stdinFile + "'");
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(Blake3, EmptyInputHasItsPublishedHash) {
  EXPECT_EQ(hex(blake3("")), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

// Lengths around a block (64), a chunk (1024) and subtrees of 2, 3, 4, 8 and 31 chunks, where
// the chaining-value stack merges; every mode, and output longer than one block.
TEST(Blake3, AgreesWithB3sumAcrossChunkAndTreeBoundaries) {
  ASSERT_EQ(runProgram({"b3sum", "--version"}), 0) << "the b3sum tool (Debian package b3sum) is needed";
  TempDir dir;
  const std::string key = "whats the Elvish word for friend";
  const std::string keyFile = dir.write("key", key);
  const std::string context = "shadowsocks 2022 session subkey";
  for (const size_t n : {0, 1, 63, 64, 65, 1023, 1024, 1025, 2048, 2049, 3072, 3073, 4096, 4097, 8193, 31744, 31745, 65536, 100001}) {
    SCOPED_TRACE(n);
    const std::string input = pattern(n);
    const std::string file = dir.write("in", input);
    EXPECT_EQ(hex(blake3(input)), b3sum("", file));
    EXPECT_EQ(hex(blake3(input, 131)), b3sum("--length 131", file));
    EXPECT_EQ(hex(Blake3::keyed(key).update(input).finalize(40)), b3sum("--keyed --length 40", file, keyFile));
    EXPECT_EQ(hex(blake3DeriveKey(context, input, 16)), b3sum("--length 16 --derive-key '" + context + "'", file));
  }
}

TEST(Blake3, PiecesOfAnySizeHashAsTheWhole) {
  const std::string input = pattern(10 * 1024 + 7);
  const std::string whole = blake3(input, 64);
  for (const size_t piece : {1, 7, 63, 64, 65, 1000, 1023, 1024, 1025, 4096, 5000}) {
    SCOPED_TRACE(piece);
    Blake3 h;
    for (size_t at = 0; at < input.size(); at += piece) {
      h.update(std::string_view(input).substr(at, piece));
      // Finishing midway leaves the hasher as it was.
      if (at == 5 * piece) (void)h.finalize();
    }
    EXPECT_EQ(hex(h.finalize(64)), hex(whole));
  }
  // Empty updates change nothing; a shorter output is a prefix of a longer one.
  EXPECT_EQ(Blake3().update("").update(input).update("").finalize(64), whole);
  EXPECT_EQ(blake3(input, 16), whole.substr(0, 16));
  EXPECT_THROW(Blake3::keyed("short"), std::invalid_argument);
}

// The ChaCha20 block is the permuted state plus the input state; HChaCha20 is the permuted
// state's words 0–3 and 12–15, so it follows from OpenSSL's keystream with the input taken off.
TEST(XChaCha20Poly1305, HChaCha20MatchesOpenSslsChaCha20Block) {
  std::mt19937 random(11);
  for (int round = 0; round < 8; ++round) {
    std::string key(32, '\0'), nonce(16, '\0');
    for (auto& c : key) c = char(random());
    for (auto& c : nonce) c = char(random());
    // OpenSSL's 16-byte ChaCha20 IV is the block counter and the nonce: state words 12–15.
    unsigned char block[64] = {}, zeros[64] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(nonce.data())),
              1);
    EVP_EncryptUpdate(ctx, block, &n, zeros, 64);
    EVP_CIPHER_CTX_free(ctx);
    auto word = [](const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    const uint32_t constants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    std::string expected;
    for (int i = 0; i < 8; ++i) {
      const uint32_t in = i < 4 ? constants[i] : word(reinterpret_cast<const unsigned char*>(nonce.data()) + 4 * (i - 4));
      const uint32_t w = word(block + 4 * (i < 4 ? i : i + 8)) - in;
      for (int b = 0; b < 4; ++b) expected += char(w >> (8 * b));
    }
    EXPECT_EQ(hex(hchacha20(key, nonce)), hex(expected));
  }
}

TEST(XChaCha20Poly1305, OpensWhatItSealedAndNothingAltered) {
  const std::string key(32, 'k'), nonce = pattern(24), plain = "datagram body";
  const std::string sealed = xchacha20Poly1305Seal(key, nonce, plain);
  ASSERT_EQ(sealed.size(), plain.size() + 16);
  EXPECT_EQ(xchacha20Poly1305Open(key, nonce, sealed), plain);
  std::string flipped = sealed;
  flipped[3] ^= 1;
  std::string otherNonce = nonce;
  otherNonce[20] ^= 1;  // a byte of the inner nonce, not of the subkey's
  EXPECT_FALSE(xchacha20Poly1305Open(key, nonce, flipped));
  EXPECT_FALSE(xchacha20Poly1305Open(key, otherNonce, sealed));
  EXPECT_FALSE(xchacha20Poly1305Open(std::string(32, 'K'), nonce, sealed));
  EXPECT_FALSE(xchacha20Poly1305Open(key, nonce, sealed.substr(0, 15)));
}

TEST(ReplayWindow, TakesEachIdOnceWithinTheWindow) {
  constexpr uint64_t W = ReplayWindow::kSize;
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, bool>> steps;  // id and whether it is taken
  };
  const std::vector<Case> cases = {
      {"in order, then repeats", {{0, true}, {1, true}, {2, true}, {2, false}, {0, false}}},
      {"late but inside", {{10, true}, {5, true}, {7, true}, {5, false}, {11, true}, {7, false}}},
      {"at the window's edge", {{W + 5, true}, {6, true}, {5, false}, {6, false}}},
      {"a jump past the window forgets all", {{3, true}, {3 + 3 * W, true}, {3, false}, {3 + 2 * W + 1, true}}},
      // Ids skipped over by a slide were never seen, whatever their slot held.
      {"slots reused after a slide", {{5, true}, {W + 3, true}, {W + 6, true}, {W + 5, true}, {W + 5, false}, {5, false}}},
      {"the largest id", {{UINT64_MAX, true}, {UINT64_MAX, false}, {UINT64_MAX - 1, true}}},
  };
  for (const auto& c : cases) {
    ReplayWindow window;
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(window.accept(c.steps[i].first), c.steps[i].second) << c.what << ", step " << i;
  }
}

TEST(Shadowsocks2022, KeysMustBeBase64OfTheCiphersKeyLength) {
  const std::string key16 = base64Encode(std::string(16, 'a')), key32 = base64Encode(std::string(32, 'b'));
  struct Case {
    const char* cipher;
    std::string password;
    const char* error;  // empty when taken
  };
  const std::vector<Case> cases = {
      {"2022-blake3-aes-128-gcm", key16, ""},
      {"2022-blake3-aes-256-gcm", key32, ""},
      {"2022-blake3-chacha20-poly1305", key32, ""},
      {"2022-blake3-aes-128-gcm", key32, "Base64 key of 16 bytes (this gives 32)"},
      {"2022-blake3-aes-256-gcm", key16, "Base64 key of 32 bytes (this gives 16)"},
      {"2022-blake3-aes-256-gcm", "not base64!", "(this is no Base64)"},
      {"2022-blake3-aes-128-gcm", key16 + ":" + key16, "(multi-user keys are not supported)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cipher) + " " + c.password);
    const std::string proxy = "{name: s, type: ss, server: 127.0.0.1, port: 1, cipher: " + std::string(c.cipher) + ", password: '" + c.password + "'}";
    const Json issues = validateProxies(Json::array({{{"name", "s"}, {"type", "ss"}, {"server", "127.0.0.1"}, {"port", 1},
                                                      {"cipher", c.cipher}, {"password", c.password}}}));
    if (*c.error == 0) {
      EXPECT_EQ(ss2022Key(*ss2022Kind(c.cipher), c.password).size(), aeadKeySize(*ss2022Kind(c.cipher)));
      EXPECT_NO_THROW(parseConfig("proxies:\n  - " + proxy + "\n"));
      EXPECT_TRUE(issues.empty()) << issues;
      continue;
    }
    EXPECT_THROW(ss2022Key(*ss2022Kind(c.cipher), c.password), std::invalid_argument);
    try {
      parseConfig("proxies:\n  - " + proxy + "\n");
      ADD_FAILURE() << "taken";
    } catch (const ConfigError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("proxy \"s\": the password of a 2022 cipher must be a Base64 key of ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_NE(issues[0]["message"].get<std::string>().find(c.error), std::string::npos) << issues;
  }
}

// A server's datagram altered in any byte, or made for another session, is dropped.
TEST(Shadowsocks2022, UdpSessionsDropWhatIsNotTheirs) {
  for (const AeadKind kind : {AeadKind::aes128gcm, AeadKind::chacha20poly1305}) {
    Ss2022UdpSession session(kind, std::string(aeadKeySize(kind), 'k'));
    EXPECT_FALSE(session.open("", 0));
    EXPECT_FALSE(session.open(std::string(15, 'x'), 0));
    // What the client sends is no server's answer (type 0), even to itself.
    const std::string sent = session.seal(socksAddress("127.0.0.1", 53) + "q", unixSeconds());
    EXPECT_FALSE(session.open(sent, unixSeconds()));
    std::string flipped = sent;
    flipped.back() ^= 1;
    EXPECT_FALSE(session.open(flipped, unixSeconds()));
  }
}

// Server datagrams made wrong in one field each, and every cut of a good one: only the good one
// opens, once.
TEST(Shadowsocks2022, UdpSessionsTakeOnlyWellFormedAnswersInTime) {
  for (const auto& [cipher, size] : {std::pair{"2022-blake3-aes-256-gcm", 32}, std::pair{"2022-blake3-chacha20-poly1305", 32},
                                     std::pair{"2022-blake3-aes-128-gcm", 16}}) {
    SCOPED_TRACE(cipher);
    const std::string key(size_t(size), 'k');
    Ss2022UdpSession session(*ss2022Kind(cipher), key);
    const int64_t now = unixSeconds();
    const auto sent = openClientDatagram(cipher, key, session.seal(socksAddress("127.0.0.1", 53) + "q", now));
    ASSERT_TRUE(sent);
    ServerDatagram good;
    good.serverSession = 77;
    good.clientSession = sent->first;
    good.timestamp = now;
    good.paddingLength = 3;
    good.padding = "pad";
    good.addressAndPayload = socksAddress("127.0.0.1", 53) + "answer";
    struct Case {
      const char* what;
      std::function<void(ServerDatagram&)> change;
    };
    const std::vector<Case> wrong = {
        {"another client's session", [](ServerDatagram& d) { d.clientSession ^= 1; }},
        {"a client's type", [](ServerDatagram& d) { d.type = 0; }},
        {"31 s old", [now](ServerDatagram& d) { d.timestamp = now - 31; }},
        {"31 s ahead", [now](ServerDatagram& d) { d.timestamp = now + 31; }},
        {"padding longer than the body", [](ServerDatagram& d) { d.paddingLength = 0xffff; }},
    };
    for (const auto& c : wrong) {
      ServerDatagram d = good;
      d.packetId = 100;  // never used by the good ones below
      c.change(d);
      EXPECT_FALSE(session.open(sealServerDatagram(cipher, key, d), now)) << c.what;
    }
    const std::string packet = sealServerDatagram(cipher, key, good);
    for (size_t n = 0; n < packet.size(); ++n) EXPECT_FALSE(session.open(packet.substr(0, n), now)) << "cut at " << n;
    EXPECT_EQ(session.open(packet, now), socksAddress("127.0.0.1", 53) + "answer");
    EXPECT_FALSE(session.open(packet, now)) << "replayed";
    // Within 30 s either way it is taken; a new packet id of the same session too.
    ServerDatagram later = good;
    later.packetId = 1;
    later.timestamp = now + 30;
    EXPECT_TRUE(session.open(sealServerDatagram(cipher, key, later), now));
  }
}

}  // namespace
}  // namespace ovcoretest
