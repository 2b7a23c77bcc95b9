#include "app/models/mitm.h"

namespace ov {

const QList<QString>& MitmRules::list(MitmList which) const {
  switch (which) {
    case MitmList::hostname: return hostname;
    case MitmList::urlRewrite: return urlRewrite;
    case MitmList::headerRewrite: return headerRewrite;
    case MitmList::bodyRewrite: return bodyRewrite;
    case MitmList::mapLocal: return mapLocal;
    case MitmList::requestBodyMock: return requestBodyMock;
    case MitmList::clientSourceAddress: return clientSourceAddress;
    case MitmList::skipVerifyHostname: return skipVerifyHostname;
    case MitmList::script: return script;
  }
  return hostname;
}

Json MitmRules::toJson() const {
  Json out = Json::object();
  for (MitmList which : enumValues<MitmList>())
    out[toUtf8(mitmListKey(which))] = ov::toJson(list(which));
  return out;
}

Json mitmLimits() {
  Json out = Json::object();
  out["max-body-size"] = 4194304;        // 4 MiB
  out["body-buffer"] = 33554432;         // 32 MiB
  out["certificate-cache"] = 1024;
  out["script-concurrency"] = 4;
  out["script-memory"] = 268435456;      // 256 MiB
  out["capture-entries"] = kMitmDefaultCaptureEntries;
  out["capture-bytes"] = 67108864;       // 64 MiB
  return out;
}

namespace {

QList<QString> withHostFirst(const QList<QString>& hosts, const QString& host, QString first) {
  const QString excluded = u'-' + host;
  QList<QString> out{std::move(first)};
  for (const QString& entry : hosts)
    if (entry != host && entry != excluded) out.append(entry);
  return out;
}

}  // namespace

Mitm Mitm::decryptingHost(const QString& host) const {
  return ov::with(*this, &Mitm::hostname, withHostFirst(hostname, host, host));
}

Mitm Mitm::excludingHost(const QString& host) const {
  return ov::with(*this, &Mitm::hostname, withHostFirst(hostname, host, u'-' + host));
}

Json Mitm::coreJson(const MitmRules& rules) const {
  Json out = ov::toJson(*this);
  for (const char* key :
       {"hostname", "decrypt-untrusted", "trusted-fingerprint", "capture", "capture-entries"})
    out.erase(key);
  const Json lists = rules.toJson();
  for (auto it = lists.begin(); it != lists.end(); ++it) out[it.key()] = *it;
  out["h2"] = h2 || rules.h2;
  out["decrypt-tls"] = decryptUntrusted || trustedFingerprint.has_value();
  out["ca-fingerprint"] = decryptUntrusted ? std::string() : toUtf8(trustedFingerprint.value_or(QString()));
  Json limits = mitmLimits();
  if (captureEntries) limits["capture-entries"] = *captureEntries;
  out["limits"] = std::move(limits);
  return out;
}

}  // namespace ov
