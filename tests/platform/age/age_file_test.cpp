// age files we write, opened by Debian's age tool, and files the tool writes, opened by us; each
// run of the tool is started by the test and waited for by its pid.

#include "platform/age/age_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ovage::AgeError;
using ovage::Identity;

// Two identities made by age-keygen, kept as test fixtures.
constexpr char kKey[] = "AGE-SECRET-KEY-1J95PG9QQ8DGKV4Q5HZU0LNEFWSEEEX2NHXZ9YQ8KEPXJ5T795HVS268K5R";
// The public half of kKey; files are encrypted to it and opened with kKey.
constexpr char kRecipient[] = "age178v6qrvnnp2q56xy70cndedskjhuzwwyvgaq5l2ulexadxd07s6qcfekhq";
// A valid identity that no test file is encrypted to.
constexpr char kOtherKey[] = "AGE-SECRET-KEY-1R0J85GGZQP76DTQ9DAA3MVFFYXD9QC8CN7R9MVYFVS5S3VU2TAJSQRGUE3";

class AgeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/ov-age-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    // The tool takes identities from a file, so the key is stored for its -i option.
    write("key.txt", std::string(kKey) + "\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // tool is started. Binary mode keeps them unchanged.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the age tool with `args`, its output to "tool.err"; its exit status.
  int age(std::vector<std::string> args) const {
    args.insert(args.begin(), "age");
    // The pointers lead into the strings of args, which must not change from here on; the list has
    // to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 2 is redirected, so a failed assertion can show the tool's error text.
    posix_spawn_file_actions_addopen(&actions, 2, path("tool.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "age", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno. The -1 cannot be mistaken
    // for an exit status, which lies between 0 and 255.
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir;
};

// Texts around the 64 KiB chunk size, where the payload's framing changes.
std::vector<std::pair<std::string, std::string>> texts() {
  // Just over 200 KiB makes three full 64 KiB chunks and a shorter fourth. The damage test takes
  // this text as the last entry and relies on that layout.
  std::string big;
  for (int i = 0; big.size() < 200 * 1024; ++i) big += "line " + std::to_string(i) + " of a long profile\n";
  return {{"empty", ""},
          {"short", "proxies:\n  - {name: a, type: socks5, server: 127.0.0.1, port: 1080}\n"},
          {"one chunk exactly", std::string(64 * 1024, 'x')},
          {"one byte over a chunk", std::string(64 * 1024 + 1, 'y')},
          {"several chunks", big}};
}

TEST_F(AgeFile, TheKeysRecipientIsTheOneTheToolDerives) {
  EXPECT_EQ(Identity::parse(kKey).recipient(), kRecipient);
  EXPECT_EQ(Identity::parse(std::string(kKey) + "\n").recipient(), kRecipient);
}

// Each text goes both ways, in binary and in armoured form, so an error shared by our own encrypt
// and decrypt would still show up against the tool.
TEST_F(AgeFile, WhatWeWriteTheToolOpensAndWhatItWritesWeOpen) {
  const Identity identity = Identity::parse(kKey);
  for (const auto& [name, text] : texts()) {
    for (const bool armored : {false, true}) {
      SCOPED_TRACE(name + (armored ? " armoured" : " binary"));
      const std::string sealed = ovage::encrypt(text, identity.recipientKey(), armored);
      EXPECT_EQ(ovage::isArmored(sealed), armored);
      write("ours.age", sealed);
      ASSERT_EQ(age({"-d", "-i", path("key.txt"), "-o", path("ours.txt"), path("ours.age")}), 0) << read("tool.err");
      EXPECT_EQ(read("ours.txt"), text);
      EXPECT_EQ(ovage::decrypt(sealed, identity), text);

      write("plain.txt", text);
      std::vector<std::string> args = {"-r", kRecipient, "-o", path("theirs.age")};
      if (armored) args.push_back("-a");
      args.push_back(path("plain.txt"));
      ASSERT_EQ(age(args), 0) << read("tool.err");
      EXPECT_EQ(ovage::decrypt(read("theirs.age"), identity), text);
    }
  }
}

TEST_F(AgeFile, WrongKeysAndDamagedFilesAreRefused) {
  const Identity identity = Identity::parse(kKey);
  std::string text = texts().back().second;
  const std::string sealed = ovage::encrypt(text, identity.recipientKey(), false);
  // The header ends with a line "--- " and its MAC. The first search finds the start of that line,
  // the second the byte after its line break, where the payload begins.
  const size_t header = sealed.find("\n--- ") + 1;
  const size_t payload = sealed.find('\n', header) + 1;
  // Changes the lowest bit of one byte in a fresh copy, so each case carries a single fault.
  auto flipped = [&](size_t at) {
    std::string copy = sealed;
    copy[at] = char(copy[at] ^ 0x01);
    return copy;
  };
  struct Case {
    const char* name;
    std::string file;
  };
  // Offsets land inside the part named: header + 6 is the third character of the MAC, and 9 past
  // "X25519 " is the third of the share. The payload opens with a 16-byte nonce, and each full
  // chunk carries a 16-byte tag, so keeping 16 + 3 * (65,536 + 16) bytes drops exactly the fourth
  // chunk. What remains ends on a chunk boundary, yet must be refused because no chunk is marked
  // as the last.
  const Case cases[] = {
      {"a header MAC changed", flipped(header + 6)},
      {"a stanza's share changed", flipped(sealed.find("X25519 ") + 9)},
      {"a payload byte changed", flipped(payload + 100)},
      {"the last byte cut off", sealed.substr(0, sealed.size() - 1)},
      {"the last chunk cut off whole", sealed.substr(0, payload + 16 + 3 * (64 * 1024 + 16))},
      {"no payload", sealed.substr(0, payload)},
      {"not an age file", "proxies: []\n"},
      {"a damaged armour", "-----BEGIN AGE ENCRYPTED FILE-----\n!!!!\n-----END AGE ENCRYPTED FILE-----\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ovage::decrypt(c.file, identity), AgeError);
  }
  // Another identity opens none of the stanzas.
  EXPECT_THROW(ovage::decrypt(sealed, Identity::parse(kOtherKey)), AgeError);
  // Keys: a changed character breaks the checksum; other kinds and mixed case are refused.
  std::string typo = kKey;
  // Both letters belong to the Bech32 alphabet and the result always differs from the original, so
  // the checksum alone has to catch it.
  typo[20] = typo[20] == 'Q' ? 'P' : 'Q';
  // In turn: the typo, a public recipient, a prefix with no data, and a key with one lower-case
  // letter among capitals, followed by the final case.
  for (const std::string& key : {typo, std::string(kRecipient), std::string("AGE-SECRET-KEY-1"),
                                 std::string(kKey).substr(0, 30) + "q" + std::string(kKey).substr(31), std::string()})
    EXPECT_THROW(Identity::parse(key), AgeError) << key;
}

}  // namespace
