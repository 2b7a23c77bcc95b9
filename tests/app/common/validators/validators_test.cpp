/*
 * Checks the input validators, which return no value for accepted text and a localised message for
 * refused text. The tables go through expectTable, which runs one validator over its rows with the
 * English texts and expects the same message for each refused row. The length limits of a host are
 * checked apart, with texts built at run time.
 */
#include <gtest/gtest.h>

#include "app/common/validators/validators.h"

namespace ov {
namespace {

using Validator = ValidationResult (*)(const std::optional<QString>&, const AppLocalizations&);

struct Case {
  const char* text;  // nullptr: no value at all
  bool valid;
};

// Null has to become nullopt here: QString::fromUtf8(nullptr) would give an empty text inside a
// filled optional, and the case of no value would go untested.
std::optional<QString> valueOf(const char* text) {
  if (text == nullptr) return std::nullopt;
  return QString::fromUtf8(text);
}

void expectTable(Validator validate, const QString& message, std::initializer_list<Case> cases) {
  const AppLocalizations en = AppLocalizationsEn();
  for (const Case& c : cases) {
    const ValidationResult result = validate(valueOf(c.text), en);
    if (c.valid) {
      EXPECT_EQ(result, std::nullopt) << (c.text ? c.text : "<none>");
    } else {
      // The whole message is compared, so a refusal with another validator's text fails too.
      EXPECT_EQ(result, std::optional<QString>(message)) << (c.text ? c.text : "<none>");
    }
  }
}

QString repeated(char c, int count) { return QString(count, QChar::fromLatin1(c)); }

TEST(Validators, PortRange) {
  // Each end must lie in 0 to 65535, so "1-65536" fails on its second end. The ends may stand in
  // either order and leading zeros are allowed, but spaces, open ranges and lists are not.
  expectTable(validatePortRange, QStringLiteral("Enter a port or a range such as 443 or 8000-9000"),
              {{"443", true},
               {"8000-9000", true},
               {"65535", true},
               {"0", true},
               {"9000-8000", true},
               {"00443", true},
               {"65536", false},
               {"1-65536", false},
               {"", false},
               {nullptr, false},
               {"443-", false},
               {"-443", false},
               {"443 - 444", false},
               {" 443", false},
               {"123456", false},
               {"1,2", false},
               {"1-2-3", false}});
}

TEST(Validators, ListenAddress) {
  // The last colon separates host and port. The host may be empty, as in ":7890", but an IPv6 host
  // needs brackets, and brackets accept nothing else, not even a zone such as "%eth0". The port
  // must be bare digits from 1 to 65535; unlike in validatePortRange, 0 is refused.
  expectTable(validateListenAddress, QStringLiteral("Enter an address and port such as 0.0.0.0:1053"),
              {{":7890", true},
               {"0.0.0.0:1053", true},
               {"127.0.0.1:65535", true},
               {"[::1]:53", true},
               {"[fe80::1]:80", true},
               {"localhost:8080", true},
               {"127.0.0.1:0", false},
               {"127.0.0.1:65536", false},
               {"127.0.0.1", false},
               {"127.0.0.1:", false},
               {"::1:53", false},      // unbracketed IPv6: the host holds a colon
               {"[::1]", false},       // the last colon lies inside the brackets
               {"[]:53", false},
               {"[127.0.0.1]:53", false},
               {"[fe80::1%eth0]:53", false},
               {"a..b:53", false},
               {"-a:53", false},
               {"127.0.0.1:+80", false},
               {"", false},
               {nullptr, false}});
}

TEST(Validators, Host) {
  const QString label63 = repeated('a', 63);
  const QString label64 = repeated('a', 64);
  // 4 labels: 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters; one more makes 254.
  const QString host253 = label63 + u'.' + label63 + u'.' + label63 + u'.' + repeated('b', 61);
  const QString host254 = host253 + u'b';
  // If the sum above were off, the checks on either side of the limit would prove nothing, so the
  // length is asserted first.
  ASSERT_EQ(host253.size(), 253);
  const AppLocalizations en = AppLocalizationsEn();
  const QString message = QStringLiteral("Enter a domain or an IP address");
  EXPECT_EQ(validateHost(host253, en), std::nullopt);
  EXPECT_EQ(validateHost(label63, en), std::nullopt);
  // The last label grows to 62 characters, still within the 63 allowed for a label, so only the
  // total length can refuse this host.
  EXPECT_EQ(validateHost(host254, en), message);
  EXPECT_EQ(validateHost(label64, en), message);
  // The limit holds for each label: the whole text is just 68 characters long, yet its first label
  // is one too long.
  EXPECT_EQ(validateHost(label64 + QStringLiteral(".com"), en), message);

  // IPv6 addresses stand without brackets here, unlike in a listen address. A label may hold an
  // underscore, but may not be empty or have a hyphen at either end, and so a trailing dot is
  // refused as well.
  expectTable(validateHost, message,
              {{"example.com", true},
               {"a_b", true},
               {"a-b.c", true},
               {"192.168.1.1", true},
               {"::1", true},
               {"fe80::1", true},
               {"2001:db8::1", true},
               {"-ab.com", false},
               {"ab-.com", false},
               {".example.com", false},
               {"example..com", false},
               {"example.com.", false},
               {"exa mple.com", false},
               {"fe80::1%2", false},
               {"1:2", false},
               {"", false},
               {nullptr, false}});
}

TEST(Validators, CidrAndIpMatcher) {
  const QString cidrMessage = QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16");
  // The prefix length is required, so a plain address is refused.
  expectTable(validateCidr, cidrMessage,
              {{"192.168.0.0/16", true}, {"2001:db8::/32", true}, {"10.0.0.1", false}, {"", false}, {nullptr, false}});
  // A "geoip:" or "rule-set:" prefix in either case is enough, even with nothing after it. Any
  // other text must be a CIDR range, and a refusal uses the CIDR message.
  expectTable(validateIpMatcher, cidrMessage,
              {{"geoip:cn", true},
               {"GeoIP:CN", true},
               {"rule-set:", true},
               {"RULE-SET:private", true},
               {"10.0.0.0/8", true},
               {"10.0.0.1", false},
               {"geoip", false},
               {"geosite:cn", false},
               {"", false}});
}

}  // namespace
}  // namespace ov
