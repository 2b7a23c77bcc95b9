// The kcptun plugin's pure layers: Reed-Solomon groups against a vector worked by hand from the
// shard matrix's construction and rebuilding lost shards, KCP over a loop that loses and
// reorders datagrams, the snappy framing with its CRC, and the datagram cipher.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/crypt_fec.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/kcp.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/snappy_frame.h"

namespace kcptuntest {
namespace {

using namespace ovplat::core::kcptun;
using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = uint8_t(random());
  return out;
}

// A packet as the session hands it to the encoder: room for the FEC header, then KCP bytes.
Bytes fecPacket(const Bytes& kcp) {
  Bytes packet(kFecDataHeader, 0);
  packet.insert(packet.end(), kcp.begin(), kcp.end());
  return packet;
}

// Two data shards and one parity: V = [1 0; 1 1; 1 2], its top is its own inverse over GF(2^8),
// so the parity row is [1 2] * [1 0; 1 1] = [3 2]: parity = 3*s0 ^ 2*s1, the shards being the
// packets from their size field on, zero-padded to the longest.
TEST(KcptunFec, ParityIsTheSystematicVandermondeRow) {
  FecEncoder encoder(2, 1);
  std::vector<Bytes> parity;
  Bytes first = fecPacket({0x01, 0x02}), second = fecPacket({0x01, 0x80, 0x55});
  encoder.encode(first.data(), first.size(), parity);
  EXPECT_TRUE(parity.empty());
  encoder.encode(second.data(), second.size(), parity);
  EXPECT_EQ(first, (Bytes{0, 0, 0, 0, 0xf1, 0, 4, 0, 0x01, 0x02}));
  EXPECT_EQ(second, (Bytes{1, 0, 0, 0, 0xf1, 0, 5, 0, 0x01, 0x80, 0x55}));
  ASSERT_EQ(parity.size(), 1u);
  // 3*04^2*05 = 0c^0a, 3*02^2*80 = 06^1d (x^8 reduced by 0x11d), 2*55 = aa.
  EXPECT_EQ(parity[0], (Bytes{2, 0, 0, 0, 0xf2, 0, 0x06, 0x00, 0x01, 0x1b, 0xaa}));

  const ReedSolomon rs(10, 3);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) EXPECT_EQ(rs.at(r, c), r == c ? 1 : 0);
}

// A group of 10 + 3 sent through the decoder with some lost: every data packet comes out,
// given or rebuilt, while no more than the parity count are lost.
TEST(KcptunFec, LostShardsAreRebuiltFromParity) {
  struct Case {
    const char* name;
    std::vector<int> lost;  // of the 13 packets, data 0..9 then parity 10..12
    size_t given;           // data packets that come out
  };
  const Case cases[] = {
      {"none", {}, 10},
      {"first data", {0}, 10},
      {"last data", {9}, 10},
      {"three data", {0, 4, 9}, 10},
      {"data and parity", {3, 10, 12}, 10},
      {"four data: beyond repair", {1, 2, 3, 4}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FecEncoder encoder(10, 3);
    FecDecoder decoder(10, 3);
    std::vector<Bytes> sent, parity, kcp;
    for (int i = 0; i < 10; ++i) {
      kcp.push_back(randomBytes(20 + size_t(i) * 37, unsigned(i)));
      Bytes packet = fecPacket(kcp.back());
      encoder.encode(packet.data(), packet.size(), parity);
      sent.push_back(packet);
    }
    ASSERT_EQ(parity.size(), 3u);
    sent.insert(sent.end(), parity.begin(), parity.end());
    std::vector<Bytes> out;
    for (int i = 0; i < 13; ++i)
      if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end()) decoder.decode(sent[size_t(i)].data(), sent[size_t(i)].size(), out);
    EXPECT_EQ(out.size(), c.given);
    for (const Bytes& bytes : kcp)
      if (c.given == 10) {
        EXPECT_NE(std::find(out.begin(), out.end(), bytes), out.end());
      }
  }
}

// Two KCP ends over a loop that loses every nth datagram and swaps neighbours, on a clock the
// test steps: each end gets all the other sent, in order.
TEST(KcptunKcp, LossyLoopDeliversEverythingInOrder) {
  struct Case {
    const char* name;
    int dropEvery;  // 0: none
    bool reorder;
    KcpTuning tuning;
  };
  KcpTuning fast{.nodelay = 0, .interval = 30, .resend = 2, .noCongestion = true};
  KcpTuning fast3{.nodelay = 1, .interval = 10, .resend = 2, .noCongestion = true};
  KcpTuning congested{.nodelay = 0, .interval = 40, .resend = 0, .noCongestion = false, .sendWindow = 32, .receiveWindow = 32};
  const Case cases[] = {
      {"clean", 0, false, fast}, {"every 3rd lost", 3, false, fast},       {"reordered", 0, true, fast},
      {"lost and reordered", 5, true, fast3}, {"congestion window, every 4th lost", 4, true, congested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Bytes> toB, toA;
    int sent = 0;
    auto wire = [&c, &sent](std::deque<Bytes>& to) {
      return [&c, &sent, queue = &to](const uint8_t* data, size_t size) {
        if (++sent, c.dropEvery > 0 && sent % c.dropEvery == 0) return;
        queue->emplace_back(data, data + size);
        if (c.reorder && queue->size() >= 2 && sent % 2 == 0) std::swap((*queue)[queue->size() - 1], (*queue)[queue->size() - 2]);
      };
    };
    Kcp a(7, c.tuning, wire(toB)), b(7, c.tuning, wire(toA));
    const Bytes up = randomBytes(300000, 1), down = randomBytes(120000, 2);
    for (size_t at = 0; at < up.size(); at += 5000) a.send(up.data() + at, std::min<size_t>(5000, up.size() - at));
    b.send(down.data(), down.size());
    Bytes gotB, gotA;
    uint32_t now = 1000;
    for (int step = 0; step < 20000 && (gotB.size() < up.size() || gotA.size() < down.size() || a.waiting() + b.waiting() > 0); ++step) {
      now += 10;
      a.flush(now);
      b.flush(now);
      while (!toB.empty()) {
        b.input(toB.front().data(), toB.front().size(), now);
        toB.pop_front();
      }
      while (!toA.empty()) {
        a.input(toA.front().data(), toA.front().size(), now);
        toA.pop_front();
      }
      while (b.receive(gotB)) {
      }
      while (a.receive(gotA)) {
      }
    }
    EXPECT_EQ(gotB, up);
    EXPECT_EQ(gotA, down);
    EXPECT_EQ(a.waiting() + b.waiting(), 0u);
  }
}

// Segments of another conversation or cut short are refused whole.
TEST(KcptunKcp, ForeignOrCutSegmentsAreRefused) {
  Bytes out;
  Kcp a(1, {}, [&](const uint8_t* data, size_t size) { out.assign(data, data + size); });
  Kcp b(2, {}, [](const uint8_t*, size_t) {});
  a.send(reinterpret_cast<const uint8_t*>("hello"), 5);
  a.flush(100);
  ASSERT_EQ(out.size(), Kcp::kHeader + 5);
  EXPECT_FALSE(b.input(out.data(), out.size(), 100));
  Kcp c(1, {}, [](const uint8_t*, size_t) {});
  EXPECT_FALSE(c.input(out.data(), out.size() - 1, 100));
  EXPECT_FALSE(c.heard());
  EXPECT_TRUE(c.input(out.data(), out.size(), 100));
  Bytes got;
  EXPECT_TRUE(c.receive(got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "hello");
}

TEST(KcptunSnappy, FramingRoundTripsInAnyPieces) {
  EXPECT_EQ(crc32c(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xe3069283u);
  Bytes text;
  for (int i = 0; i < 20000; ++i) text.insert(text.end(), {'k', 'c', 'p', uint8_t('0' + i % 10)});  // compresses, over one chunk
  const Bytes inputs[] = {text, randomBytes(1000, 3), Bytes{'x'}};
  for (const Bytes& input : inputs) {
    for (size_t piece : {size_t(1), size_t(7), size_t(70000)}) {
      SnappyWriter writer;
      Bytes framed;
      writer.write(input.data(), input.size(), framed);
      writer.write(input.data(), input.size(), framed);  // the identifier only once
      SnappyReader reader;
      Bytes out;
      for (size_t at = 0; at < framed.size(); at += piece)
        ASSERT_TRUE(reader.read(framed.data() + at, std::min(piece, framed.size() - at), out));
      Bytes twice = input;
      twice.insert(twice.end(), input.begin(), input.end());
      EXPECT_EQ(out, twice) << input.size() << " in pieces of " << piece;
    }
  }
  SnappyWriter writer;
  Bytes framed;
  writer.write(text.data(), text.size(), framed);
  EXPECT_LT(framed.size(), text.size() / 4) << "compressible bytes go in compressed chunks";
}

// A stream the reader must refuse: and once refused, it stays so.
TEST(KcptunSnappy, CorruptStreamsAreRefused) {
  const Bytes identifier = {0xff, 6, 0, 0, 's', 'N', 'a', 'P', 'p', 'Y'};
  const Bytes plain = {'a', 'b', 'c'};
  const uint32_t crc = maskedCrc(plain.data(), plain.size());
  const Bytes crcBytes = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
  auto chunk = [&](uint8_t type, const Bytes& body) {
    Bytes out = {type, uint8_t(body.size()), uint8_t(body.size() >> 8), 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  auto with = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Bytes good = with(crcBytes, plain);
  Bytes badCrc = good;
  badCrc[0] ^= 1;
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
  };
  const Case cases[] = {
      {"uncompressed", with(identifier, chunk(1, good)), true},
      {"padding and skippable skipped", with(with(identifier, chunk(0xfe, {0, 0})), with(chunk(0x80, {1}), chunk(1, good))), true},
      {"no identifier first", chunk(1, good), false},
      {"bad CRC", with(identifier, chunk(1, badCrc)), false},
      {"reserved unskippable type", with(identifier, chunk(0x02, good)), false},
      {"compressed chunk that is no block", with(identifier, chunk(0, with(crcBytes, {0xff, 0xff, 0xff, 0xff, 0xff}))), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnappyReader reader;
    Bytes out;
    EXPECT_EQ(reader.read(c.stream.data(), c.stream.size(), out), c.ok);
    EXPECT_EQ(out, c.ok ? plain : Bytes{});
    const Bytes more = chunk(1, good);
    EXPECT_EQ(reader.read(more.data(), more.size(), out), c.ok);
  }
}

// Sealed with one crypt and key, opened with another: only the same pair reads it, as a wrong
// key's datagrams fail the CRC; "none" keeps the header but no cipher, "null" has no header.
TEST(KcptunCrypt, OnlyTheSameCryptAndKeyOpen) {
  struct Case {
    const char* name;
    std::string sealCrypt, sealKey, openCrypt, openKey;
    bool opens;
  };
  const Case cases[] = {
      {"aes", "aes", "k", "aes", "k", true},         {"aes-128", "aes-128", "k", "aes-128", "k", true},
      {"aes-192", "aes-192", "k", "aes-192", "k", true}, {"none", "none", "k", "none", "other", true},
      {"wrong key", "aes", "k", "aes", "other", false},  {"aes against aes-128", "aes", "k", "aes-128", "k", false},
      {"aes against none", "aes", "k", "none", "k", false},
  };
  const Bytes payload = randomBytes(300, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Crypt sealer(c.sealCrypt, deriveKey(c.sealKey)), opener(c.openCrypt, deriveKey(c.openKey));
    // Each datagram starts from the IV again: the second opens as the first.
    for (int round = 0; round < 2; ++round) {
      Bytes packet(Crypt::kHeader, 0);
      packet.insert(packet.end(), payload.begin(), payload.end() - round * 7);
      sealer.seal(packet.data(), packet.size());
      EXPECT_EQ(std::memcmp(packet.data() + Crypt::kHeader, payload.data(), 100) == 0, c.sealCrypt == "none");
      EXPECT_EQ(opener.open(packet.data(), packet.size()), c.opens);
      if (c.opens) {
        EXPECT_EQ(Bytes(packet.begin() + Crypt::kHeader, packet.end()), Bytes(payload.begin(), payload.end() - round * 7));
      }
    }
  }
  Crypt null("null", deriveKey("k"));
  EXPECT_EQ(null.headerSize(), 0u);
  EXPECT_EQ(cryptRefusal("salsa20"), "crypt \"salsa20\" is not spoken (aes, aes-128, aes-192, none, null)");
}

}  // namespace
}  // namespace kcptuntest
