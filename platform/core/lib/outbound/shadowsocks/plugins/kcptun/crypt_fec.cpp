/*
 * Builds and reads the layers between a UDP datagram and KCP: a checksum and cipher around the
 * whole datagram, and inside it numbered shards with Reed-Solomon parity. Outgoing bytes pass
 * FecEncoder::encode first and Crypt::seal last, since the CRC and cipher cover the FEC header;
 * incoming ones take Crypt::open, then FecDecoder::decode. Encoder and decoder each own a
 * ReedSolomon, and both ends need the same shard counts, because a packet's group and place follow
 * from its seqid alone. The field arithmetic rests on one pair of tables built at first use.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/crypt_fec.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/little_endian.h"

namespace ovplat::core::kcptun {

namespace {

// The fixed IV every datagram's CFB starts from.
constexpr uint8_t kIv[16] = {167, 115, 79, 156, 18, 172, 27, 1, 164, 21, 242, 193, 252, 120, 230, 107};

// Powers of 2 in the field and their logarithms, so a product becomes a sum of logs. The powers
// repeat after 255, and exp holds them twice over: the largest sum, 254 + 254 = 508, is still a
// valid index without a modulo. Zero has no logarithm; log[0] is a filler, and callers must handle
// zero before looking it up.
struct Tables {
  uint8_t exp[512];
  uint8_t log[256];
  Tables() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = uint8_t(x);
      log[x] = uint8_t(i);
      x <<= 1;
      // Reduces by the field polynomial when the shift leaves the byte: 0x80 becomes 0x100, then
      // 0x1d.
      if (x & 0x100) x ^= 0x11d;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    log[0] = 0;
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

// `a` must not be 0. For a = 1 the index is 255, which the repeated part of exp covers.
uint8_t gfInverse(uint8_t a) { return tables().exp[255 - tables().log[a]]; }

uint8_t gfPow(uint8_t a, int n) {
  // This test comes before the one for a == 0 so that 0^0 is 1, which makes the first Vandermonde
  // row 1, 0, 0, … as the matrix needs.
  if (n == 0) return 1;
  if (a == 0) return 0;
  return tables().exp[(tables().log[a] * n) % 255];
}

// dst ^= c * src over `size` bytes.
void mulAdd(uint8_t* dst, const uint8_t* src, uint8_t c, size_t size) {
  if (c == 0) return;
  const Tables& t = tables();
  const int lc = t.log[c];
  for (size_t i = 0; i < size; ++i)
    if (src[i]) dst[i] ^= t.exp[t.log[src[i]] + lc];
}

// Gauss-Jordan inverse of the n x n `m` in place; false when it is singular.
bool invert(std::vector<uint8_t>& m, int n) {
  // `out` starts as the identity and gets each row operation done on `m`; once `m` is the
  // identity, `out` is its inverse. On false, `m` is left half reduced.
  std::vector<uint8_t> out(size_t(n) * n, 0);
  for (int i = 0; i < n; ++i) out[size_t(i) * n + i] = 1;
  auto row = [n](std::vector<uint8_t>& v, int r) { return v.data() + size_t(r) * n; };
  for (int c = 0; c < n; ++c) {
    // The diagonal may hold 0 even in an invertible matrix, as when a lost data shard shifts the
    // rows, so a lower row with a nonzero entry is swapped in.
    int pivot = c;
    while (pivot < n && row(m, pivot)[c] == 0) ++pivot;
    if (pivot == n) return false;
    if (pivot != c)
      for (int k = 0; k < n; ++k) {
        std::swap(row(m, pivot)[k], row(m, c)[k]);
        std::swap(row(out, pivot)[k], row(out, c)[k]);
      }
    // Taken by value before the loop, which overwrites the pivot itself with 1; the factor `f`
    // below is copied for the same reason.
    const uint8_t scale = gfInverse(row(m, c)[c]);
    for (int k = 0; k < n; ++k) {
      row(m, c)[k] = gfMul(row(m, c)[k], scale);
      row(out, c)[k] = gfMul(row(out, c)[k], scale);
    }
    for (int r = 0; r < n; ++r) {
      const uint8_t f = row(m, r)[c];
      if (r == c || f == 0) continue;
      for (int k = 0; k < n; ++k) {
        // Addition and subtraction are both XOR in this field, so this clears column c in row r.
        row(m, r)[k] ^= gfMul(f, row(m, c)[k]);
        row(out, r)[k] ^= gfMul(f, row(out, c)[k]);
      }
    }
  }
  m = std::move(out);
  return true;
}

// Null means either a crypt without a cipher or an unknown name; cryptRefusal tells the two apart.
// The key length goes with the cipher: "aes-128" uses the first 16 of the 32 derived bytes.
const EVP_CIPHER* cipherOf(std::string_view name) {
  if (name == "aes") return EVP_aes_256_cfb128();
  if (name == "aes-128") return EVP_aes_128_cfb128();
  if (name == "aes-192") return EVP_aes_192_cfb128();
  return nullptr;
}

}  // namespace

uint8_t gfMul(uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return tables().exp[tables().log[a] + tables().log[b]];
}

std::array<uint8_t, 32> deriveKey(std::string_view key) {
  std::array<uint8_t, 32> out{};
  static constexpr char kSalt[] = "kcp-go";
  // The salt is the six characters without the terminating zero, which sizeof counts.
  PKCS5_PBKDF2_HMAC_SHA1(key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(kSalt), sizeof kSalt - 1, 4096,
                         int(out.size()), out.data());
  return out;
}

std::string cryptRefusal(std::string_view name) {
  if (cipherOf(name) || name == "none" || name == "null") return {};
  return "crypt \"" + std::string(name) + "\" is not spoken (aes, aes-128, aes-192, none, null)";
}

Crypt::Crypt(std::string_view name, const std::array<uint8_t, 32>& key) : _header(name != "null") {
  const EVP_CIPHER* cipher = cipherOf(name);
  if (!cipher) return;
  _encrypt = EVP_CIPHER_CTX_new();
  _decrypt = EVP_CIPHER_CTX_new();
  if (!_encrypt || !_decrypt || EVP_EncryptInit_ex(_encrypt, cipher, nullptr, key.data(), kIv) != 1 ||
      EVP_DecryptInit_ex(_decrypt, cipher, nullptr, key.data(), kIv) != 1) {
    // The destructor does not run when a constructor throws, so both contexts are freed here;
    // freeing a null one does nothing.
    EVP_CIPHER_CTX_free(_encrypt);
    EVP_CIPHER_CTX_free(_decrypt);
    throw std::runtime_error("kcptun: the cipher cannot be set up");
  }
}

Crypt::~Crypt() {
  EVP_CIPHER_CTX_free(_encrypt);
  EVP_CIPHER_CTX_free(_decrypt);
}

void Crypt::run(EVP_CIPHER_CTX* context, uint8_t* bytes, size_t size) {
  // Each datagram starts again from the IV.
  int n = 0;
  // Null cipher and key and a direction of -1 keep what the constructor set; only the IV is loaded
  // again. CFB output is as long as its input, so working in place needs no padding room.
  EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, kIv, -1);
  EVP_CipherUpdate(context, bytes, &n, bytes, int(size));
}

// `size` counts the header and must be at least kHeader unless the crypt is "null". The CRC is
// written before enciphering because open() checks it after deciphering.
void Crypt::seal(uint8_t* packet, size_t size) {
  if (!_header) return;
  RAND_bytes(packet, 16);
  putLe32(packet + 16, uint32_t(crc32(0, packet + kHeader, uInt(size - kHeader))));
  if (_encrypt) run(_encrypt, packet, size);
}

bool Crypt::open(uint8_t* packet, size_t size) {
  if (!_header) return true;
  // Must come before the CRC, where size - kHeader would wrap around for a shorter packet.
  if (size < kHeader) return false;
  if (_decrypt) run(_decrypt, packet, size);
  return le32(packet + 16) == uint32_t(crc32(0, packet + kHeader, uInt(size - kHeader)));
}

// Rows are numbered by a byte, so at most 256 can be distinct. With 2 data and 1 parity shards V
// is (1 0), (1 1), (1 2); its top square is its own inverse, and the third row becomes (3 2): the
// parity is 3 * d0 ^ 2 * d1.
ReedSolomon::ReedSolomon(int dataShards, int parityShards) : _data(dataShards), _parity(parityShards) {
  const int total = dataShards + parityShards;
  if (dataShards <= 0 || parityShards < 0 || total > 256) throw std::invalid_argument("kcptun: datashard and parityshard out of range");
  std::vector<uint8_t> top(size_t(_data) * _data);
  for (int r = 0; r < _data; ++r)
    for (int c = 0; c < _data; ++c) top[size_t(r) * _data + c] = gfPow(uint8_t(r), c);
  if (!invert(top, _data)) throw std::invalid_argument("kcptun: singular shard matrix");
  _matrix.assign(size_t(total) * _data, 0);
  for (int r = 0; r < total; ++r)
    for (int c = 0; c < _data; ++c) {
      uint8_t v = 0;
      for (int k = 0; k < _data; ++k) v ^= gfMul(gfPow(uint8_t(r), k), top[size_t(k) * _data + c]);
      _matrix[size_t(r) * _data + c] = v;
    }
}

void ReedSolomon::encode(const std::vector<const uint8_t*>& data, const std::vector<uint8_t*>& parity, size_t size) const {
  for (int p = 0; p < _parity; ++p) {
    // mulAdd only adds into its target, so the sum has to start from zero.
    std::memset(parity[size_t(p)], 0, size);
    for (int d = 0; d < _data; ++d) mulAdd(parity[size_t(p)], data[size_t(d)], at(_data + p, d), size);
  }
}

// The first `_data` shards present, with their matrix rows, form a square system; its inverse
// gives the data back. With 2 + 1 shards and shard 0 lost, rows 1 and 2 give (0 1), (3 2), and row
// 0 of the inverse rebuilds shard 0.
bool ReedSolomon::reconstruct(std::vector<const uint8_t*>& shards, std::vector<std::vector<uint8_t>>& filled, size_t size) const {
  std::vector<int> rows;
  for (int i = 0; i < _data + _parity && int(rows.size()) < _data; ++i)
    if (shards[size_t(i)]) rows.push_back(i);
  if (int(rows.size()) < _data) return false;
  std::vector<uint8_t> sub(size_t(_data) * _data);
  for (int r = 0; r < _data; ++r)
    for (int c = 0; c < _data; ++c) sub[size_t(r) * _data + c] = at(rows[size_t(r)], c);
  if (!invert(sub, _data)) return false;
  filled.reserve(filled.size() + size_t(_data));
  for (int d = 0; d < _data; ++d) {
    if (shards[size_t(d)]) continue;
    filled.emplace_back(size, 0);
    uint8_t* out = filled.back().data();
    for (int k = 0; k < _data; ++k) mulAdd(out, shards[size_t(rows[size_t(k)])], sub[size_t(d) * _data + k], size);
    // `rows` lists only shards that were present at the start, so a rebuilt one never becomes
    // input to the next.
    shards[size_t(d)] = out;
  }
  return true;
}

FecEncoder::FecEncoder(int dataShards, int parityShards) : _rs(dataShards, parityShards) {
  const uint32_t group = uint32_t(dataShards + parityShards);
  // With 10 + 3 shards this is 4294967287, a multiple of 13, so the seqid after 4294967286 is 0
  // and again opens a group. A plain 32-bit wrap would split a group and shift the boundaries the
  // decoder computes.
  _wrap = 0xffffffffu / group * group;
}

void FecEncoder::encode(uint8_t* packet, size_t size, std::vector<std::vector<uint8_t>>& parity) {
  putLe32(packet, _next);
  putLe16(packet + 4, kFecData);
  // The size field counts its own two bytes: 100 KCP bytes make a packet of 108 and a field of
  // 102. The shard kept for parity starts at this field, so a rebuilt shard tells where its
  // padding begins.
  putLe16(packet + kFecHeader, uint16_t(size - kFecHeader));
  _next = (_next + 1) % _wrap;
  _shards.emplace_back(packet + kFecHeader, packet + size);
  _longest = std::max(_longest, size - kFecHeader);
  if (int(_shards.size()) < _rs.dataShards()) return;
  // Shards padded with zeros to the longest.
  std::vector<const uint8_t*> data;
  for (auto& shard : _shards) {
    shard.resize(_longest, 0);
    data.push_back(shard.data());
  }
  // The caller's vector may already hold packets, so this group's parity is indexed from here.
  const size_t first = parity.size();
  std::vector<uint8_t*> out;
  for (int p = 0; p < _rs.parityShards(); ++p) parity.emplace_back(kFecHeader + _longest, 0);
  for (int p = 0; p < _rs.parityShards(); ++p) {
    uint8_t* packetOut = parity[first + size_t(p)].data();
    putLe32(packetOut, _next);
    putLe16(packetOut + 4, kFecParity);
    // Parity uses up seqids too, which leaves `_next` at the start of a group for the next data
    // packet.
    _next = (_next + 1) % _wrap;
    out.push_back(packetOut + kFecHeader);
  }
  _rs.encode(data, out, _longest);
  _shards.clear();
  _longest = 0;
}

FecDecoder::FecDecoder(int dataShards, int parityShards) : _rs(dataShards, parityShards) {}

FecDecoder::Group& FecDecoder::groupOf(uint32_t seqid) {
  const uint32_t total = uint32_t(_rs.dataShards() + _rs.parityShards());
  // With 13 shards a group, seqid 30 belongs to the group starting at 26, at index 4. The
  // reference returned holds only until the next call, which may erase or add groups.
  const uint32_t first = seqid - seqid % total;
  for (Group& g : _groups)
    if (g.first == first) return g;
  // A few groups are kept for shards that come late; the oldest goes first.
  constexpr size_t kKept = 32;
  if (_groups.size() >= kKept) _groups.erase(_groups.begin());
  Group& g = _groups.emplace_back();
  g.first = first;
  g.shards.resize(total);
  g.have.assign(total, false);
  return g;
}

void FecDecoder::decode(const uint8_t* packet, size_t size, std::vector<std::vector<uint8_t>>& out) {
  if (size < kFecHeader) return;
  const uint32_t seqid = le32(packet);
  const uint16_t flag = le16(packet + 4);
  if (flag != kFecData && flag != kFecParity) return;
  const uint8_t* body = packet + kFecHeader;
  const size_t bodySize = size - kFecHeader;
  if (flag == kFecData) {
    if (bodySize < 2) return;
    const size_t length = le16(body);
    if (length < 2 || length > bodySize) return;
    // Data goes out at once, without waiting for its group, and a repeated packet goes out again;
    // Kcp::takeData ignores a segment it already holds.
    out.emplace_back(body + 2, body + length);
  }
  if (_rs.parityShards() == 0) return;
  Group& g = groupOf(seqid);
  const size_t index = seqid - g.first;
  if (g.done || g.have[index]) return;
  g.shards[index].assign(body, body + bodySize);
  g.have[index] = true;
  ++g.count;
  const int data = _rs.dataShards();
  int dataHeld = 0;
  for (int i = 0; i < data; ++i) dataHeld += g.have[size_t(i)];
  // With its data complete the group needs no parity. The buffers are released, but the entry
  // stays marked done so that late shards are not collected anew.
  if (dataHeld == data) {
    g.done = true;
    std::vector<std::vector<uint8_t>>().swap(g.shards);
    return;
  }
  if (g.count < data) return;
  // Some data is missing here while enough shards are held, so at least one is parity. Parity has
  // the encoder's padded length, and the shorter data shards must get the same zeros for the
  // equations to hold.
  size_t longest = 0;
  for (const auto& shard : g.shards) longest = std::max(longest, shard.size());
  std::vector<const uint8_t*> shards;
  for (size_t i = 0; i < g.shards.size(); ++i) {
    if (g.have[i]) g.shards[i].resize(longest, 0);
    shards.push_back(g.have[i] ? g.shards[i].data() : nullptr);
  }
  std::vector<std::vector<uint8_t>> filled;
  g.done = true;
  if (!_rs.reconstruct(shards, filled, longest)) return;
  for (const auto& shard : filled) {
    const size_t length = le16(shard.data());
    if (length >= 2 && length <= shard.size()) out.emplace_back(shard.begin() + 2, shard.begin() + ptrdiff_t(length));
  }
  std::vector<std::vector<uint8_t>>().swap(g.shards);
}

}  // namespace ovplat::core::kcptun
