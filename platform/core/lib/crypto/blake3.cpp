/*
 * Hashes input as a binary tree whose leaves are 1024-byte chunks. update() gathers bytes into
 * 64-byte blocks and compresses one only when more input follows, because the last block of a
 * chunk and the root of the tree need flags of their own. A finished chunk goes to pushChunk(),
 * which folds it into a stack of subtree values. finalize() joins the open chunk with that stack
 * on copies, then draws output from the root. Plain, keyed and derivation modes differ only in the
 * starting key words and the mode flag.
 */
#include "platform/core/lib/crypto/blake3.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ovplat::core {

namespace {

constexpr uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr uint8_t kPermutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// Bits combined into the last state word, so that equal bytes in different roles hash differently.
// The mode bits travel in _flags to every node; the start, end, parent and root bits are added
// node by node.
enum : uint32_t {
  kChunkStart = 1,
  kChunkEnd = 2,
  kParent = 4,
  kRoot = 8,
  kKeyedHash = 16,
  kDeriveKeyContext = 32,
  kDeriveKeyMaterial = 64,
};

inline uint32_t rotr(uint32_t x, int n) { return x >> n | x << (32 - n); }

inline uint32_t load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline void g(uint32_t* s, int a, int b, int c, int d, uint32_t x, uint32_t y) {
  s[a] = s[a] + s[b] + x;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + y;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

// The compression function: all 16 output words (the first 8 are the chaining value).
void compress(const uint32_t cv[8], const uint8_t block[64], uint64_t counter, uint32_t blockLength, uint32_t flags,
              uint32_t out[16]) {
  uint32_t m[16], s[16];
  for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
  for (int i = 0; i < 8; ++i) s[i] = cv[i];
  for (int i = 0; i < 4; ++i) s[8 + i] = kIv[i];
  // The 64-bit counter is split over two words, low half first.
  s[12] = uint32_t(counter);
  s[13] = uint32_t(counter >> 32);
  s[14] = blockLength;
  s[15] = flags;
  for (int round = 0; round < 7; ++round) {
    // Four calls mix the columns of the 4x4 state, the next four its diagonals.
    g(s, 0, 4, 8, 12, m[0], m[1]);
    g(s, 1, 5, 9, 13, m[2], m[3]);
    g(s, 2, 6, 10, 14, m[4], m[5]);
    g(s, 3, 7, 11, 15, m[6], m[7]);
    g(s, 0, 5, 10, 15, m[8], m[9]);
    g(s, 1, 6, 11, 12, m[10], m[11]);
    g(s, 2, 7, 8, 13, m[12], m[13]);
    g(s, 3, 4, 9, 14, m[14], m[15]);
    // The message words are not used after the seventh round, so the last permutation is skipped.
    if (round == 6) break;
    // A second array is needed: m[0] takes the old m[2] while m[2] takes the old m[3], so
    // permuting in place would lose words.
    uint32_t permuted[16];
    for (int i = 0; i < 16; ++i) permuted[i] = m[kPermutation[i]];
    std::memcpy(m, permuted, sizeof m);
  }
  for (int i = 0; i < 8; ++i) {
    // out must not overlap cv, since cv[i] is still read after out[i] is written; callers pass a
    // separate buffer.
    out[i] = s[i] ^ s[i + 8];
    out[i + 8] = s[i + 8] ^ cv[i];
  }
}

// A node not yet compressed: it becomes a chaining value, or the root with the root flag.
struct Node {
  uint32_t cv[8];
  uint8_t block[64];
  uint64_t counter;
  uint32_t blockLength;
  uint32_t flags;

  void chainingValue(uint32_t out[8]) const {
    uint32_t words[16];
    compress(cv, block, counter, blockLength, flags, words);
    std::memcpy(out, words, 8 * sizeof(uint32_t));
  }
};

// The block is the left value followed by the right one, each word low byte first. Parents start
// from the key rather than a running value, and their counter is 0.
Node parentNode(const uint32_t left[8], const uint32_t right[8], const uint32_t key[8], uint32_t flags) {
  Node n;
  std::memcpy(n.cv, key, sizeof n.cv);
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) {
      n.block[4 * i + b] = uint8_t(left[i] >> (8 * b));
      n.block[32 + 4 * i + b] = uint8_t(right[i] >> (8 * b));
    }
  }
  n.counter = 0;
  n.blockLength = 64;
  n.flags = flags | kParent;
  return n;
}

}  // namespace

Blake3::Blake3() : Blake3(kIv, 0) {}

Blake3::Blake3(const uint32_t key[8], uint32_t flags) : _flags(flags) {
  std::memcpy(_key, key, sizeof _key);
  startChunk(0);
}

Blake3 Blake3::keyed(std::string_view key) {
  if (key.size() != kKeySize) throw std::invalid_argument("a BLAKE3 key holds 32 bytes");
  uint32_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = load32(reinterpret_cast<const uint8_t*>(key.data()) + 4 * i);
  return Blake3(words, kKeyedHash);
}

// Two passes: the context is hashed under its own flag, and the 32-byte result becomes the key of
// the hasher that takes the material.
Blake3 Blake3::deriveKey(std::string_view context) {
  const std::string contextKey = Blake3(kIv, kDeriveKeyContext).update(context).finalize(kKeySize);
  uint32_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = load32(reinterpret_cast<const uint8_t*>(contextKey.data()) + 4 * i);
  return Blake3(words, kDeriveKeyMaterial);
}

void Blake3::startChunk(uint64_t counter) {
  std::memcpy(_chunk.cv, _key, sizeof _chunk.cv);
  _chunk.counter = counter;
  // A short last block is compressed as a full 64 bytes, so its unused tail has to be zero.
  std::memset(_chunk.block, 0, sizeof _chunk.block);
  _chunk.blockLength = 0;
  _chunk.blocksCompressed = 0;
}

// Merges the new chunk's value with every finished subtree of its size: as many merges as
// trailing zero bits in the count of chunks so far.
void Blake3::pushChunk(const uint32_t cv[8], uint64_t totalChunks) {
  uint32_t value[8];
  std::memcpy(value, cv, sizeof value);
  // With 4 chunks (binary 100) two merges run: chunk 4 joins chunk 3, and that pair joins chunks 1
  // and 2, leaving one entry. With 3 chunks none runs.
  while ((totalChunks & 1) == 0) {
    --_stackSize;
    // The node has already copied value into its block, so value can be overwritten with the
    // result.
    parentNode(_stack[_stackSize], value, _key, _flags).chainingValue(value);
    totalChunks >>= 1;
  }
  std::memcpy(_stack[_stackSize++], value, sizeof value);
}

Blake3& Blake3::update(std::string_view bytes) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    // A full chunk is finished only once more input shows it is not the last one.
    if (_chunk.length() == kChunkSize) {
      Node last{{}, {}, _chunk.counter, uint32_t(_chunk.blockLength), _flags | kChunkEnd | (_chunk.blocksCompressed == 0 ? kChunkStart : 0u)};
      std::memcpy(last.cv, _chunk.cv, sizeof last.cv);
      std::memcpy(last.block, _chunk.block, sizeof last.block);
      uint32_t cv[8];
      last.chainingValue(cv);
      const uint64_t total = _chunk.counter + 1;
      pushChunk(cv, total);
      startChunk(total);
    }
    // Likewise a full block is compressed only when more of the chunk follows.
    if (_chunk.blockLength == 64) {
      uint32_t words[16];
      compress(_chunk.cv, _chunk.block, _chunk.counter, 64, _flags | (_chunk.blocksCompressed == 0 ? kChunkStart : 0u), words);
      std::memcpy(_chunk.cv, words, sizeof _chunk.cv);
      ++_chunk.blocksCompressed;
      std::memset(_chunk.block, 0, sizeof _chunk.block);
      _chunk.blockLength = 0;
    }
    // The two checks above leave room in both block and chunk, so each pass takes at least one
    // byte. 100 bytes into a fresh hasher go in as 64, then 36.
    const size_t take = std::min({left, 64 - _chunk.blockLength, kChunkSize - _chunk.length()});
    std::memcpy(_chunk.block + _chunk.blockLength, in, take);
    _chunk.blockLength += take;
    in += take;
    left -= take;
  }
  return *this;
}

std::string Blake3::finalize(size_t length) const {
  Node node{{}, {}, _chunk.counter, uint32_t(_chunk.blockLength), _flags | kChunkEnd | (_chunk.blocksCompressed == 0 ? kChunkStart : 0u)};
  std::memcpy(node.cv, _chunk.cv, sizeof node.cv);
  std::memcpy(node.block, _chunk.block, sizeof node.block);
  // The open chunk is the rightmost leaf, so it joins the newest, smallest subtree first and the
  // oldest last. After 3 chunks the stack holds one value, that of chunks 1 and 2, and the third
  // becomes its right sibling.
  for (size_t i = _stackSize; i > 0; --i) {
    uint32_t right[8];
    node.chainingValue(right);
    node = parentNode(_stack[i - 1], right, _key, _flags);
  }
  // The root's output: one compression per 64 bytes, the block counter numbering them.
  std::string out(length, '\0');
  uint32_t words[16];
  for (size_t at = 0, block = 0; at < length; ++block) {
    // Only this node gets the root flag; the ones folded above were compressed without it. A
    // length of 100 takes two compressions, using 64 bytes and then 36.
    compress(node.cv, node.block, block, node.blockLength, node.flags | kRoot, words);
    for (size_t i = 0; i < 64 && at < length; ++i, ++at) out[at] = char(words[i / 4] >> (8 * (i % 4)));
  }
  return out;
}

std::string blake3(std::string_view bytes, size_t length) { return Blake3().update(bytes).finalize(length); }

std::string blake3DeriveKey(std::string_view context, std::string_view material, size_t length) {
  return Blake3::deriveKey(context).update(material).finalize(length);
}

}  // namespace ovplat::core
