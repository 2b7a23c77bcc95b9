#pragma once

// Icon sets from a file's content or a web address, and their re-download (sync). A sync gives
// way to a deletion or an address change made while it downloaded, and keeps a rename.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "app/models/common/icon_set.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

class IconSetsAction final : public Action {
 public:
  using Action::Action;

  // The new set, stored. MessageException(invalidIconSet) for a document that is not an icon
  // set. Every operation completes once the row is written, and fails when the write failed.
  QCoro::Task<IconSet> importContent(QString fileName, QString content);
  // A new set, or the stored set of that address refreshed (and renamed when `name` is given).
  QCoro::Task<IconSet> importUrl(QString url, QString name);
  QCoro::Task<IconSet> sync(IconSet set);

  QCoro::Task<std::optional<IconSet>> _stored(qint64 id);
  // Through the request client, which refuses bodies above its size cap.
  QCoro::Task<std::pair<QList<IconSetIcon>, QString>> _download(QString url);
  static std::pair<QList<IconSetIcon>, QString> _parse(const QString& text);
  QCoro::Task<IconSet> _put(IconSet set);
  // The first candidate not blank, trimmed; else the "Icon sets" message.
  static QString _nameOf(const QString& first, const QString& second, const QString& third);

 private:
  ProfilesEnvironment& env() const;
  QCoro::Task<QList<IconSet>> queryAll();
};

extern const ActionProvider<IconSetsAction> iconSetsActionProvider;

}  // namespace ov
