#pragma once

// The HTTP segment's feed: a copy of the core's captured exchanges, read in pages of 64 from
// the store version of the last complete read, merged by id and shown in ascending id order.
// While frozen, nothing newer than the last shown id is shown. Also the capture tests on the
// configuration and the capture items of the view's menu. UI loop only.

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/models/capture_records.h"
#include "app/features/connection/record_feed.h"
#include "app/l10n/l10n.h"
#include "app/models/mitm.h"

namespace ov {

class ProviderContainer;
struct PatchClashConfig;

// method, host, path, the status when 1 or more, error, the app's process name or "".
QList<QString> mitmExchangeSearchFields(const MitmExchangeSummary& s);

class HttpRequestFeed final : public RecordFeed<MitmExchangeSummary> {
 public:
  static constexpr qint64 kPageSize = 64;
  using Query = std::function<QCoro::Task<MitmQueryPage>(std::optional<qint64> before, std::optional<qint64> since,
                                                         qint64 limit)>;

  HttpRequestFeed();
  ~HttpRequestFeed() override;

  // One read; a second read of the same generation while one waits does nothing. A failed page
  // ends the read and reaches the caller; `since` stays.
  QCoro::Task<void> read(Query query);
  // A new generation; the copy forgotten and an empty list shown.
  void reset();
  void dispose() { ++_state->generation; }

  std::optional<qint64> since() const { return _state->since; }
  // Rises each time the copy is forgotten.
  qint64 version() const { return _state->version; }
  qsizetype copySize() const { return qsizetype(_state->byId.size()); }

 protected:
  void onHold() override;
  void onRelease() override;

 private:
  struct State {
    std::map<qint64, MitmExchangeSummary> byId;
    std::optional<qint64> since;
    int generation = 0;
    std::optional<int> reading;
    bool dirty = false;
    qint64 version = 0;
    std::optional<qint64> holdBound;
    bool alive = true;
  };
  QCoro::Task<void> pass(Query query, int generation);
  void forget();
  void show();
  void markDirty(qint64 id);
  std::shared_ptr<State> _state = std::make_shared<State>();
};

// What the requests view keeps of its selected exchange between reads.
struct HttpSelection {
  std::optional<qint64> selectedId;
  std::optional<qint64> lastVersion;  // the feed's version at the previous read
};

// The view's read of its HTTP segment: while the core is connected and capturing, one read of
// the feed (a failure is logged, "queryMitmExchanges error: "); then, while the view is mounted,
// the selection stays only when the copy was not forgotten and still holds the exchange.
QCoro::Task<void> readRequestsHttp(ProviderContainer& container, HttpRequestFeed& feed, std::function<bool()> mounted,
                                   std::shared_ptr<HttpSelection> selection);

// The core captures: the MITM section enabled and its capture flag set.
bool httpCapturing(const Mitm& mitm);
// Capture has no host to decrypt: no module enabled and every hostname entry an exclusion.
bool httpCaptureHasNoHost(const Mitm& mitm, bool anyModuleEnabled);

// One item of the capture menu, as data: the view makes kit menu items of them.
struct CaptureMenuItem {
  QString label;
  QString valueText;
  bool chosen = false;
  QString sectionTitle;  // the first item of a section carries its title
  QList<CaptureMenuItem> submenu;
  std::function<void()> select;  // none for an item that opens its submenu
};

// "Turn on", "Turn off", "Maximum records" with its submenu of limits; each change goes through
// the configuration patch's notifier.
QList<CaptureMenuItem> httpCaptureMenuItems(ProviderContainer& container, const AppLocalizations& l10n,
                                            const Mitm& mitm);
// The limits offered: the fixed ones and the current one, ascending.
QList<qint64> httpCaptureLimits(qint64 current);

}  // namespace ov
