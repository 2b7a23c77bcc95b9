#include "app/features/connection/http_request_feed.h"

#include <algorithm>

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/models/patch_clash_config.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/state/container.h"

namespace ov {

QList<QString> mitmExchangeSearchFields(const MitmExchangeSummary& s) {
  QList<QString> out{s.method, s.host, s.path};
  if (s.status >= 1) out.append(QString::number(s.status));
  out.append(s.error);
  out.append(s.app ? s.app->process : QString());
  return out;
}

HttpRequestFeed::HttpRequestFeed() : RecordFeed<MitmExchangeSummary>(mitmExchangeSearchFields) {}

HttpRequestFeed::~HttpRequestFeed() {
  _state->alive = false;
  ++_state->generation;
}

void HttpRequestFeed::markDirty(qint64 id) {
  if (!_state->holdBound || id <= *_state->holdBound) _state->dirty = true;
}

void HttpRequestFeed::forget() {
  State& s = *_state;
  s.byId.clear();
  s.since.reset();
  s.dirty = true;
  ++s.version;
  if (s.holdBound) s.holdBound = -1;
}

void HttpRequestFeed::show() {
  QList<MitmExchangeSummary> list;
  list.reserve(qsizetype(_state->byId.size()));
  for (const auto& [id, summary] : _state->byId) {
    if (_state->holdBound && id > *_state->holdBound) break;
    list.append(summary);
  }
  setItems(std::move(list));
}

void HttpRequestFeed::reset() {
  ++_state->generation;
  forget();
  _state->dirty = false;
  show();
}

void HttpRequestFeed::onHold() { _state->holdBound = items().isEmpty() ? -1 : items().back().id; }

void HttpRequestFeed::onRelease() {
  _state->holdBound.reset();
  if (qsizetype(_state->byId.size()) != items().size()) show();
}

QCoro::Task<void> HttpRequestFeed::read(Query query) {
  const std::shared_ptr<State> state = _state;
  if (state->reading && *state->reading == state->generation) co_return;
  const int g = state->generation;
  state->reading = g;
  try {
    auto passing = pass(std::move(query), g);
    co_await passing;
  } catch (...) {
    if (state->reading == g) state->reading.reset();
    throw;
  }
  if (state->reading == g) state->reading.reset();
}

QCoro::Task<void> HttpRequestFeed::pass(Query query, int g) {
  const std::shared_ptr<State> state = _state;
  for (;;) {  // once more from the start when the core's numbering went back
    const std::optional<qint64> since = state->since;
    std::optional<qint64> before;
    std::optional<qint64> newSince;
    qint64 floor = 0;
    bool restart = false;
    for (bool first = true;; first = false) {
      auto asking = query(before, since, kPageSize);
      const MitmQueryPage page = co_await asking;
      if (!state->alive || state->generation != g) co_return;
      if (first) {
        if (since && page.version < *since) {
          forget();
          restart = true;
          break;
        }
        newSince = page.version;
      }
      floor = page.oldest;
      for (const MitmExchangeSummary& summary : page.exchanges) {
        const auto it = state->byId.find(summary.id);
        if (it != state->byId.end() && it->second == summary) continue;
        state->byId.insert_or_assign(summary.id, summary);
        markDirty(summary.id);
      }
      for (const qint64 id : page.unmatched) {
        if (state->byId.erase(id)) markDirty(id);
      }
      if (!page.next) break;
      before = page.next;
    }
    if (restart) continue;
    while (!state->byId.empty() && state->byId.begin()->first < floor) {
      const qint64 id = state->byId.begin()->first;
      state->byId.erase(state->byId.begin());
      markDirty(id);
    }
    state->since = newSince;
    if (state->dirty) {
      state->dirty = false;
      show();
    }
    co_return;
  }
}

QCoro::Task<void> readRequestsHttp(ProviderContainer& container, HttpRequestFeed& feed, std::function<bool()> mounted,
                                   std::shared_ptr<HttpSelection> selection) {
  if (container.read(coreStatusProvider) != CoreStatus::connected) co_return;
  const std::shared_ptr<CoreHandlerInterface> core = container.read(coreHandlerProvider);
  if (httpCapturing(container.read(patchClashConfigProvider).mitm)) {
    try {
      HttpRequestFeed::Query query = [core](std::optional<qint64> before, std::optional<qint64> since, qint64 limit) {
        return core->queryMitmExchanges(before, since, limit);
      };
      auto reading = feed.read(std::move(query));
      co_await reading;
    } catch (const std::exception&) {
      const std::exception_ptr error = std::current_exception();
      commonPrint().log(QStringLiteral("queryMitmExchanges error: ") + compactError(error), coreFailureLogLevel(error));
    }
  }
  if (!mounted()) co_return;
  const qint64 version = feed.version();
  if (selection->selectedId) {
    const bool sameCopy = selection->lastVersion == version;
    const bool held = std::any_of(feed.items().begin(), feed.items().end(),
                                  [&](const MitmExchangeSummary& s) { return s.id == *selection->selectedId; });
    if (!sameCopy || !held) selection->selectedId.reset();
  }
  selection->lastVersion = version;
}

bool httpCapturing(const Mitm& mitm) { return mitm.enable && mitm.capture; }

bool httpCaptureHasNoHost(const Mitm& mitm, bool anyModuleEnabled) {
  if (anyModuleEnabled) return false;
  return std::all_of(mitm.hostname.begin(), mitm.hostname.end(), [](const QString& h) { return h.startsWith(u'-'); });
}

QList<qint64> httpCaptureLimits(qint64 current) {
  QList<qint64> limits{500, 1000, 2000, 5000, 10000, 20000};
  if (!limits.contains(current)) {
    limits.append(current);
    std::sort(limits.begin(), limits.end());
  }
  return limits;
}

namespace {

void updateMitm(ProviderContainer* container, const std::function<void(Mitm&)>& change) {
  auto& patch = container->notifier(patchClashConfigProvider);
  patch.update([&](PatchClashConfig config) {
    change(config.mitm);
    return config;
  });
}

}  // namespace

QList<CaptureMenuItem> httpCaptureMenuItems(ProviderContainer& container, const AppLocalizations& l10n,
                                            const Mitm& mitm) {
  ProviderContainer* c = &container;
  CaptureMenuItem on{l10n.turnOn(), l10n.httpCaptureMemoryOnly(), mitm.capture, l10n.httpCapture(), {},
                     [c] { updateMitm(c, [](Mitm& m) { m.capture = true; }); }};
  CaptureMenuItem off{l10n.turnOff(), {}, !mitm.capture, {}, {}, [c] { updateMitm(c, [](Mitm& m) { m.capture = false; }); }};
  const qint64 current = mitm.captureLimit();
  CaptureMenuItem limit{l10n.httpCaptureLimit(), QString::number(current), false, {}, {}, {}};
  for (const qint64 value : httpCaptureLimits(current)) {
    limit.submenu.append(CaptureMenuItem{QString::number(value), {}, value == current, {}, {},
                                         [c, value] { updateMitm(c, [value](Mitm& m) { m.captureEntries = value; }); }});
  }
  return {on, off, limit};
}

}  // namespace ov
