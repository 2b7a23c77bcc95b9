#pragma once

// An installed MITM module: its text lives in the module folder under `fileName()`, the record
// keeps what the user set (arguments, enabled) and the consent state of its current content.

#include <QString>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/models/common/date_time_field.h"

namespace ov {

struct MitmModule {
  qint64 id = 0;
  QString name;
  QString description;
  std::optional<QString> url;
  bool enabled = false;
  std::optional<qint64> order;
  OrderedMap<QString, QString> arguments;
  OrderedMap<QString, QString> resources;  // resource key to stored file name
  std::optional<QString> system;
  qint64 scripts = 0;  // script declarations of the content
  bool asksConsent = false;
  // The user's answer; absent while unanswered. An agreement covers the module's later texts
  // too: once on, its updates take effect without asking again (see withContent).
  std::optional<bool> accepted;
  std::optional<DateTime> lastUpdateTime;

  OV_RECORD(MitmModule, field("id", &MitmModule::id), field("name", &MitmModule::name),
            field("description", &MitmModule::description), field("url", &MitmModule::url),
            field("enabled", &MitmModule::enabled), field("order", &MitmModule::order),
            field("arguments", &MitmModule::arguments),
            field("resources", &MitmModule::resources), field("system", &MitmModule::system),
            field("scripts", &MitmModule::scripts),
            field("asksConsent", &MitmModule::asksConsent),
            field("accepted", &MitmModule::accepted),
            field("lastUpdateTime", &MitmModule::lastUpdateTime))

  QString toText() const;

  // The module file's name: the id and ".txt".
  QString fileName() const;
  // Whether the content runs scripts or makes edits the user must agree to.
  bool needsConsent() const { return scripts > 0 || asksConsent; }
  // Whether enabling the module must first ask the user: its content needs consent and the user
  // has not accepted this content. A refusal keeps asking.
  bool awaitsConsent() const { return needsConsent() && accepted != true; }

  // The module after its content was read again: the content's script count and consent need
  // taken over. An enabled module whose content needs consent the user has not agreed to is
  // switched off and awaits an answer, so it never runs unagreed content; an agreed module
  // stays on whatever its new text, and a disabled one keeps its switch and answer.
  MitmModule withContent(qint64 scriptCount, bool contentAsksConsent) const;
};

}  // namespace ov
