/*
 * Reads and writes the protocol-buffer lists by hand, one message level at a time. Each reader
 * runs a WireReader over its message through readFields, and a nested message goes to the next
 * reader together with its offset, so an error deep inside still names a position in the whole
 * file. While reading, nested messages are views into the caller's bytes; what is returned is
 * copied out of them. The writers build the innermost message first, because its length has to be
 * written before it.
 */
#include "platform/core/lib/geodata/dat_file.h"

namespace ovplat::core {

namespace {

// One message's bytes, read field by field; `base` is the message's offset in the file, for errors.
class WireReader {
public:
  WireReader(std::string_view bytes, size_t base) : _bytes(bytes), _base(base) {}

  bool atEnd() const { return _pos >= _bytes.size(); }

  // The next field's number and wire type.
  void tag(uint32_t& field, uint32_t& wireType) {
    const uint64_t t = varint();
    // The tag packs both numbers: 18 is field 2 with wire type 2.
    field = uint32_t(t >> 3);
    wireType = uint32_t(t & 7);
    if (field == 0) fail("field number 0");
  }

  uint64_t varint() {
    uint64_t value = 0;
    // Seven bits a byte, lowest group first, the high bit meaning that more follow: 172, 2 gives
    // 44 + (2 << 7) = 300. Ten bytes are enough for 64 bits.
    for (int shift = 0; shift < 70; shift += 7) {
      if (_pos >= _bytes.size()) fail("a number cut off");
      const uint8_t b = uint8_t(_bytes[_pos++]);
      value |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) return value;
    }
    fail("a number longer than 10 bytes");
  }

  std::string_view lengthDelimited(size_t& offset) {
    const uint64_t n = varint();
    // Compared with what is left instead of adding n to _pos, a sum that a huge n could wrap
    // around.
    if (n > _bytes.size() - _pos) fail("a field of " + std::to_string(n) + " bytes past the end");
    offset = _base + _pos;
    const std::string_view out = _bytes.substr(_pos, size_t(n));
    _pos += size_t(n);
    return out;
  }

  // A length-delimited field's bytes, copied.
  std::string bytes() {
    size_t ignored = 0;
    return std::string(lengthDelimited(ignored));
  }

  // Wire types 3 and 4 (groups) end in the error like unknown ones, as nothing here can tell where
  // their value ends.
  void skip(uint32_t wireType) {
    size_t ignored = 0;
    switch (wireType) {
      case 0: varint(); return;
      case 1: advance(8); return;
      case 2: lengthDelimited(ignored); return;
      case 5: advance(4); return;
      default: fail("wire type " + std::to_string(wireType));
    }
  }

  void expect(uint32_t wireType, uint32_t wanted, const char* what) {
    if (wireType != wanted) fail(std::string(what) + " of wire type " + std::to_string(wireType));
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw GeoDataError(why + " at byte " + std::to_string(_base + _pos));
  }

private:
  void advance(size_t n) {
    if (n > _bytes.size() - _pos) fail("a field past the end");
    _pos += n;
  }

  std::string_view _bytes;
  size_t _base;
  size_t _pos = 0;
};

// Reads `r` to its end: `each(field, wireType)` reads the value of a field it knows and returns
// true; the fields it returns false for are skipped.
template <typename Each>
void readFields(WireReader& r, Each&& each) {
  // A callback that returns false must have left the value unread, because skip reads it from the
  // same place; otherwise the bytes after it would be taken for a value and the next tag misread.
  while (!r.atEnd()) {
    uint32_t field = 0, wt = 0;
    r.tag(field, wt);
    if (!each(field, wt)) r.skip(wt);
  }
}

// The code of an entry (field 1 of GeoIP and GeoSite alike).
std::string entryCode(std::string_view message, size_t base) {
  WireReader r(message, base);
  std::string code;
  readFields(r, [&](uint32_t field, uint32_t wt) {
    // Another wire type is skipped here rather than refused. When field 1 is repeated the last one
    // counts, and without any the code is empty.
    if (field != 1 || wt != 2) return false;
    code = r.bytes();
    return true;
  });
  return code;
}

// Calls `each` with every top-level entry (field 1) of a list and its offset.
template <typename Each>
void forEachEntry(std::string_view bytes, Each&& each) {
  WireReader r(bytes, 0);
  readFields(r, [&](uint32_t field, uint32_t wt) {
    if (field != 1) return false;
    r.expect(wt, 2, "an entry");
    size_t at = 0;
    const std::string_view entry = r.lengthDelimited(at);
    each(entry, at);
    return true;
  });
}

DatCidr readCidr(std::string_view message, size_t base) {
  WireReader r(message, base);
  DatCidr c;
  readFields(r, [&](uint32_t field, uint32_t wt) {
    if (field == 1) {
      r.expect(wt, 2, "a CIDR address");
      c.ip = r.bytes();
    } else if (field == 2) {
      r.expect(wt, 0, "a CIDR prefix");
      // Clamped rather than cut to 32 bits: 2^32 + 24 would otherwise turn into 24 and pass the
      // check below.
      c.prefix = uint32_t(std::min<uint64_t>(r.varint(), UINT32_MAX));
    } else {
      return false;
    }
    return true;
  });
  // Checked only once all fields are in, as the prefix may come before the address. A missing
  // address has 0 bytes and fails; a missing prefix stays 0, which is valid.
  if (c.ip.size() != 4 && c.ip.size() != 16) r.fail("a CIDR address of " + std::to_string(c.ip.size()) + " bytes");
  if (c.prefix > c.ip.size() * 8) r.fail("a CIDR prefix of " + std::to_string(c.prefix));
  return c;
}

DatGeoIp readGeoIp(std::string_view message, size_t base) {
  WireReader r(message, base);
  DatGeoIp e;
  readFields(r, [&](uint32_t field, uint32_t wt) {
    size_t at = 0;
    if (field == 1) {
      r.expect(wt, 2, "a country code");
      e.code = r.bytes();
    } else if (field == 2) {
      r.expect(wt, 2, "a CIDR");
      const std::string_view cidr = r.lengthDelimited(at);
      e.cidrs.push_back(readCidr(cidr, at));
    } else if (field == 3 && wt == 0) {
      e.reverseMatch = r.varint() != 0;
    } else {
      return false;
    }
    return true;
  });
  return e;
}

DatDomain readDomain(std::string_view message, size_t base) {
  WireReader r(message, base);
  DatDomain d;
  readFields(r, [&](uint32_t field, uint32_t wt) {
    size_t at = 0;
    if (field == 1) {
      r.expect(wt, 0, "a domain type");
      const uint64_t type = r.varint();
      // Refused before the cast, so that d.type holds one of the enum's four named values.
      if (type > 3) r.fail("domain type " + std::to_string(type));
      d.type = DatDomainType(type);
    } else if (field == 2) {
      r.expect(wt, 2, "a domain value");
      d.value = r.bytes();
    } else if (field == 3) {
      r.expect(wt, 2, "an attribute");
      const std::string_view attribute = r.lengthDelimited(at);
      d.attributes.push_back(entryCode(attribute, at));  // the key is field 1 too
    } else {
      return false;
    }
    return true;
  });
  return d;
}

DatGeoSite readGeoSite(std::string_view message, size_t base) {
  WireReader r(message, base);
  DatGeoSite e;
  readFields(r, [&](uint32_t field, uint32_t wt) {
    size_t at = 0;
    if (field == 1) {
      r.expect(wt, 2, "a category name");
      e.code = r.bytes();
    } else if (field == 2) {
      r.expect(wt, 2, "a domain");
      const std::string_view domain = r.lengthDelimited(at);
      e.domains.push_back(readDomain(domain, at));
    } else {
      return false;
    }
    return true;
  });
  return e;
}

// The inverse of WireReader::varint: 300 goes out as 172, 2. Zero still takes one byte, which
// putBytes needs for the length of an empty value.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(char(uint8_t(v) | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

void putBytes(std::string& out, uint32_t field, std::string_view bytes) {
  putVarint(out, (uint64_t(field) << 3) | 2);
  putVarint(out, bytes.size());
  out.append(bytes);
}

// What is left out reads back the same, since the structs start with these values: prefix 0, type
// plain, reverseMatch false.
void putNumber(std::string& out, uint32_t field, uint64_t v) {
  if (v == 0) return;  // the proto3 default is not written
  putVarint(out, uint64_t(field) << 3);
  putVarint(out, v);
}

}  // namespace

std::vector<DatGeoIp> readGeoIpList(std::string_view bytes, const DatWanted& wanted) {
  std::vector<DatGeoIp> out;
  forEachEntry(bytes, [&](std::string_view entry, size_t at) {
    // The code is looked up in a pass of its own because it may come after the other fields. An
    // unwanted entry thus costs a walk over its top-level fields, with no CIDR parsed or stored.
    // An empty `wanted` keeps every entry.
    if (!wanted || wanted(entryCode(entry, at))) out.push_back(readGeoIp(entry, at));
  });
  return out;
}

std::vector<DatGeoSite> readGeoSiteList(std::string_view bytes, const DatWanted& wanted) {
  std::vector<DatGeoSite> out;
  forEachEntry(bytes, [&](std::string_view entry, size_t at) {
    if (!wanted || wanted(entryCode(entry, at))) out.push_back(readGeoSite(entry, at));
  });
  return out;
}

std::vector<std::string> geoIpCodes(std::string_view bytes) {
  std::vector<std::string> out;
  forEachEntry(bytes, [&](std::string_view entry, size_t at) { out.push_back(entryCode(entry, at)); });
  return out;
}

// The same walk serves both lists, since entryCode looks only at field 1 and steps over the rest
// by wire type.
std::vector<std::string> geoSiteCodes(std::string_view bytes) { return geoIpCodes(bytes); }

std::string writeGeoIpList(const std::vector<DatGeoIp>& entries) {
  std::string out;
  for (const auto& e : entries) {
    std::string entry;
    putBytes(entry, 1, e.code);
    for (const auto& c : e.cidrs) {
      std::string cidr;
      putBytes(cidr, 1, c.ip);
      putNumber(cidr, 2, c.prefix);
      putBytes(entry, 2, cidr);
    }
    putNumber(entry, 3, e.reverseMatch ? 1 : 0);
    putBytes(out, 1, entry);
  }
  return out;
}

std::string writeGeoSiteList(const std::vector<DatGeoSite>& entries) {
  std::string out;
  for (const auto& e : entries) {
    std::string entry;
    putBytes(entry, 1, e.code);
    for (const auto& d : e.domains) {
      std::string domain;
      putNumber(domain, 1, uint64_t(d.type));
      putBytes(domain, 2, d.value);
      for (const auto& key : d.attributes) {
        std::string attribute;
        putBytes(attribute, 1, key);
        // readDomain drops this value and keeps the key, so the keys are what survives writing and
        // reading back.
        putNumber(attribute, 2, 1);  // bool_value: true
        putBytes(domain, 3, attribute);
      }
      putBytes(entry, 2, domain);
    }
    putBytes(out, 1, entry);
  }
  return out;
}

}  // namespace ovplat::core
