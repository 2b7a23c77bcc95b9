#include "app/models/mitm_module.h"

#include <QRegularExpression>

namespace ov {

QString MitmModule::toText() const { return recordText(*this); }

QString MitmModule::fileName() const { return QString::number(id) + QStringLiteral(".txt"); }

MitmModule MitmModule::withContent(qint64 scriptCount, bool contentAsksConsent) const {
  MitmModule m = *this;
  m.scripts = scriptCount;
  m.asksConsent = contentAsksConsent;
  if (m.enabled && m.accepted != true && m.needsConsent()) {
    m.enabled = false;
    m.accepted = std::nullopt;
  }
  return m;
}

}  // namespace ov
