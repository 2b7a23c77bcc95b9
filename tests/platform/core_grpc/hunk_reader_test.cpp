// The Hunk messages' framing read back whatever the pieces they arrive in, with fields the
// reader skips among them; what is not a plain Hunk stream is refused.

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <string>

#include "platform/core/lib/outbound/transport/grpc_transport.h"
#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

using ovplat::core::HunkReader;
using ovplat::core::hunks;

// One uncompressed gRPC message around `body`.
std::string message(const std::string& body) {
  std::string out(1, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) out += char(body.size() >> shift);
  return out + body;
}

// `wire` fed `piece` bytes at a time and read `room` bytes at a time.
std::string readBack(HunkReader& reader, const std::string& wire, size_t piece, size_t room) {
  std::string out(room, '\0'), back;
  for (size_t at = 0; at < wire.size(); at += piece) {
    const std::string part = wire.substr(at, piece);
    reader.feed(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    while (const size_t n = reader.take(reinterpret_cast<uint8_t*>(out.data()), room)) back.append(out, 0, n);
  }
  return back;
}

TEST(HunkReader, ReadsTheDataWhateverThePieces) {
  EXPECT_EQ(hunks("hi"), std::string("\x00\x00\x00\x00\x04\x0a\x02hi", 9));
  const std::string first = blob(70000), second = blob(1024 * 1024 + 100);  // the second in two messages
  // Other fields (a varint, a length-delimited one) before the data, an empty message, an
  // empty Hunk.
  const std::string between = message(std::string("\x10\x96\x01\x1a\x02zz\x0a\x03" "abc", 12)) + message("") + message(std::string("\x0a\x00", 2));
  const std::string wire = hunks(first) + between + hunks(second);
  for (const auto& [piece, room] : {std::pair<size_t, size_t>{1, 7}, {3, 1}, {7, 65536}, {16384, 5}, {wire.size(), 1 << 20}}) {
    HunkReader reader;
    EXPECT_EQ(sha256Hex(readBack(reader, wire, piece, room)), sha256Hex(first + "abc" + second)) << piece << " " << room;
    EXPECT_TRUE(reader.between());
  }
  HunkReader partway;
  readBack(partway, wire.substr(0, 100), 100, 1 << 20);
  EXPECT_FALSE(partway.between());
}

TEST(HunkReader, RefusesWhatIsNotAPlainHunk) {
  const std::string cases[] = {
      std::string("\x01\x00\x00\x00\x04\x0a\x02hi", 9),  // compressed
      message(std::string("\x0a\x05" "ab", 4)),          // a field past its message
      message(std::string("\x0a", 1)),                    // a message ending inside a field's head
      message(std::string("\x0d\x00\x00\x00\x00", 5)),    // a 32-bit field
  };
  for (const std::string& wire : cases) {
    HunkReader reader;
    EXPECT_THROW(readBack(reader, wire, wire.size(), 64), boost::system::system_error) << wire.size();
  }
}

}  // namespace
}  // namespace ovcoretest
