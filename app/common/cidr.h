#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace ov {

// True when text is an IPv4 or IPv6 address, "/" and a prefix length within the family's width
// (decimal, no leading zeros). Host bits may be set; zone indexes and blanks are refused.
bool isCidr(const QString& text);

// 32 for an IPv4 address in dotted-quad form, 128 for an IPv6 address, 0 for anything else
// (zone indexes and blanks included).
int ipAddressWidth(const QString& text);

// The CIDR blocks that cover exactly the included ranges minus the excluded ones: IPv4 blocks
// first, then IPv6, each in ascending order and as few as possible. A family with no valid
// included entry counts as its whole address space; malformed entries are skipped. IPv6 blocks
// are written in RFC 5952 form (IPv4-mapped addresses as ::ffff:a.b.c.d).
QStringList subtractCidrs(const QStringList& included, const QStringList& excluded);

// subtractCidrs on a background worker; the lists are copied in and the result copied out.
QCoro::Task<QStringList> subtractCidrsTask(QStringList included, QStringList excluded);

}  // namespace ov
