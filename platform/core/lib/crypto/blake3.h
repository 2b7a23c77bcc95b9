#pragma once

// BLAKE3: plain hashing, keyed hashing and key derivation, with output of any length. A
// portable scalar form: the core hashes short key material per session, never bulk data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovplat::core {

class Blake3 final {
public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kChunkSize = 1024;  // the leaves of the hash tree, in bytes

  Blake3();  // plain hashing
  // Keyed hashing: `key` holds exactly kKeySize bytes (std::invalid_argument otherwise).
  static Blake3 keyed(std::string_view key);
  // Key derivation: the hasher takes the key material; `context` fixes what the key is for.
  static Blake3 deriveKey(std::string_view context);

  Blake3& update(std::string_view bytes);
  // The first `length` bytes of the output; the hasher stays as it was and may go on.
  std::string finalize(size_t length = 32) const;

private:
  struct Chunk {
    uint32_t cv[8];
    uint64_t counter = 0;
    uint8_t block[64] = {};
    size_t blockLength = 0;
    size_t blocksCompressed = 0;
    size_t length() const { return blocksCompressed * 64 + blockLength; }
  };
  Blake3(const uint32_t key[8], uint32_t flags);
  void startChunk(uint64_t counter);
  void pushChunk(const uint32_t cv[8], uint64_t totalChunks);

  uint32_t _key[8];
  uint32_t _flags;
  Chunk _chunk;
  // Chaining values of finished subtrees, one per set bit of the chunk count: 54 levels cover
  // 2^64 bytes.
  uint32_t _stack[54][8];
  size_t _stackSize = 0;
};

std::string blake3(std::string_view bytes, size_t length = 32);
std::string blake3DeriveKey(std::string_view context, std::string_view material, size_t length = 32);

}  // namespace ovplat::core
