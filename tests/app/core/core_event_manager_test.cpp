// Event dispatch: decoding by type, listener order and failures that stay with one listener.

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/core/core_event_manager.h"
#include "tests/app/models/test_support.h"

namespace ov {
namespace {

// Writes each call down as one line of text, so a test can compare the order of the calls and
// their arguments with a single list. Missing values appear as "-", or as -1 for a delay.
struct Recorder : CoreEventListener {
  QList<QString> calls;
  bool failOnLog = false;
  void onLog(const Log& log) override {
    // Throws before anything is added, so a failed call leaves no trace in calls.
    if (failOnLog) throw std::runtime_error("listener broke");
    calls.append(u"log "_qs + log.payload);
  }
  void onDelay(const Delay& d) override { calls.append(u"delay "_qs + d.name + u' ' + QString::number(d.value.value_or(-1))); }
  void onRequestTraffic(const QHash<QString, TrafficFigures>& f) override {
    QStringList parts;
    for (auto it = f.cbegin(); it != f.cend(); ++it)
      parts.append(it.key() + u'=' + QString::number(it->download) + u'/' + QString::number(it->upload));
    // A QHash has no fixed order, so the parts are sorted to give the same text in each run.
    // Download comes before upload: 2 down and 1 up for "a" reads "a=2/1".
    parts.sort();
    calls.append(u"traffic "_qs + parts.join(u','));
  }
  void onRequest(const TrackerInfo& info) override { calls.append(u"request "_qs + info.id); }
  // A bare close shows its id; one with the core's record its end, failure, dial span and close.
  void onRequestsClosed(const QList<ClosedRequest>& closed) override {
    QStringList list;
    for (const ClosedRequest& c : closed) {
      QString text = c.id;
      // A bare close stays as "b". One with a record becomes, for example, "a[failed
      // refused:connection refused 10..20 ...]", with the close time last.
      if (const auto& r = c.record) {
        const auto moment = [](const std::optional<qint64>& m) { return m ? QString::number(*m) : u"-"_qs; };
        text += u'[' + (r->end ? enumName(r->end->reason) : u"-"_qs) + u' ' +
                (r->failure ? enumName(r->failure->kind) + u':' + r->failure->message : u"-"_qs) + u' ' +
                (r->timing ? moment(r->timing->dialStart) + u".."_qs + moment(r->timing->dialEnd) : u"-"_qs) + u' ' +
                (r->closedAt ? r->closedAt->toIso8601String() : u"-"_qs) + u']';
      }
      list.append(text);
    }
    list.sort();
    calls.append(u"closed "_qs + list.join(u','));
  }
  void onLoaded(const QString& s) override { calls.append(u"loaded "_qs + s); }
  void onCrash(const QString& s) override { calls.append(u"crash "_qs + s); }
  void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) override {
    calls.append(u"geo "_qs + type + u' ' + QString::number(updating) + QString::number(skipped) + u' ' +
                 error.value_or(u"-"_qs));
  }
  void onRouteChanged(const RouteSnapshot& r) override { calls.append(u"route "_qs + QString::number(r.routeVersion)); }
  void onDialerLoop(const QString& s) override { calls.append(u"loop "_qs + s); }
};

// Collects the error lines of the shared log while it exists. The attached callback holds a
// pointer to this object, so the destructor has to detach it.
class ErrorCapture {
 public:
  ErrorCapture() {
    commonPrint().attach([this](const CommonPrint::Entry& e) {
      if (e.level == LogLevel::error) lines.append(e.payload);
    });
  }
  ~ErrorCapture() { commonPrint().detach(); }
  QList<QString> lines;
};

// The type is given apart from the data, so a test can pair a type with data that does not fit it.
CoreEvent event(CoreEventType type, const char* data) { return CoreEvent{type, Json::parse(data)}; }

// Fractions are cut, not rounded: 12.8 arrives as 12 and 2.9 as 2. In the geo lines the two digits
// are updating and skipped, so "10 -" means updating, not skipped and without an error.
TEST(CoreEventManager, DecodesEachTypeForItsListenerCall) {
  FakeClock clock;
  CoreEventManager manager(clock);
  Recorder r;
  manager.addListener(&r);
  manager.sendEvent(event(CoreEventType::log, R"({"LogLevel": "warning", "Payload": "p"})"));
  manager.sendEvent(event(CoreEventType::delay, R"({"name": "n", "url": "u", "value": 12.8})"));
  manager.sendEvent(event(CoreEventType::requestTraffic, R"([{"id": "a", "upload": 1, "download": 2.9}])"));
  // One event leads to two calls. The traffic call comes first and still includes "a", which is
  // closing; "b" has no figures and counts as 0/0. The closed call then names only "a".
  manager.sendEvent(event(CoreEventType::requestTraffic,
                          R"([{"id": "a", "upload": 1, "download": 2, "closed": true}, {"id": "b", "closed": false}])"));
  manager.sendEvent(event(CoreEventType::loaded, R"("profile")"));
  manager.sendEvent(event(CoreEventType::crash, R"("boom")"));
  manager.sendEvent(event(CoreEventType::geoUpdate, R"({"type": "GeoIp", "updating": true})"));
  manager.sendEvent(event(CoreEventType::geoUpdate, R"({"type": "Asn", "updating": false, "skipped": true, "error": "e"})"));
  manager.sendEvent(event(CoreEventType::routeChanged, R"({"route-version": 4})"));
  manager.sendEvent(event(CoreEventType::dialerLoop, R"("x")"));
  EXPECT_TRUE(r.calls.isEmpty()) << "dispatch is asynchronous";
  // Sending only queues the events; they reach the listeners when the fake clock is flushed, in
  // the order they were sent.
  clock.flush();
  EXPECT_EQ(r.calls, (QList<QString>{u"log p"_qs, u"delay n 12"_qs, u"traffic a=2/1"_qs, u"traffic a=2/1,b=0/0"_qs,
                                     u"closed a"_qs, u"loaded profile"_qs, u"crash boom"_qs, u"geo GeoIp 10 -"_qs,
                                     u"geo Asn 01 e"_qs, u"route 4"_qs, u"loop x"_qs}));
}

TEST(CoreEventManager, AFailureStaysWithItsEventAndListener) {
  FakeClock clock;
  CoreEventManager manager(clock);
  Recorder broken, healthy;
  broken.failOnLog = true;
  manager.addListener(&broken);
  manager.addListener(&healthy);
  ErrorCapture errors;
  manager.sendEvent(event(CoreEventType::log, R"({"Payload": "p"})"));
  manager.sendEvent(event(CoreEventType::requestTraffic, R"([{"upload": 1}])"));
  manager.sendEvent(event(CoreEventType::crash, R"({"not": "text"})"));
  manager.sendEvent(event(CoreEventType::loaded, R"("after")"));
  clock.flush();
  EXPECT_EQ(broken.calls, (QList<QString>{u"loaded after"_qs}));
  EXPECT_EQ(healthy.calls, (QList<QString>{u"log p"_qs, u"loaded after"_qs}));
  // The log event fails in one listener and gives one line. The traffic without an id and the
  // crash that is no text cannot be decoded and give one line for each of the two listeners: 1 + 2
  // + 2 = 5. The last event still reaches both.
  ASSERT_EQ(errors.lines.size(), 5);
  EXPECT_TRUE(errors.lines[0].contains(u"Unable to dispatch Core event log: "_qs)) << errors.lines[0].toStdString();
  EXPECT_TRUE(errors.lines[1].contains(u"Unable to dispatch Core event requestTraffic: "_qs));
  // The message names the place of the damage: the id of the item at index 0.
  EXPECT_TRUE(errors.lines[1].contains(u"[0].id"_qs)) << errors.lines[1].toStdString();
}

// All three items appear in the traffic call, but only "a" and "b" in the closed one, since "c" is
// not closing. A null such as dnsStart does not make the record damaged.
TEST(CoreEventManager, AClosingItemCarriesTheCoresRecordAndABareOneOnlyItsId) {
  FakeClock clock;
  CoreEventManager manager(clock);
  Recorder r;
  manager.addListener(&r);
  manager.sendEvent(event(CoreEventType::requestTraffic, R"([
    {"id": "a", "upload": 3, "download": 4, "closed": true, "start": "2024-05-06T07:08:09Z", "metadata": {},
     "chains": ["DIRECT"], "rule": "MATCH", "rulePayload": "", "dnsQueries": [],
     "failure": {"kind": "refused", "message": "connection refused"},
     "timing": {"accepted": "2024-05-06T07:08:09Z", "dnsStart": null, "routed": 5, "dialStart": 10, "dialEnd": 20},
     "end": {"reason": "failed", "endedAt": "2024-05-06T07:08:10Z", "message": "connection refused"},
     "closedAt": "2024-05-06T07:08:10Z"},
    {"id": "b", "upload": 1, "download": 2, "closed": true},
    {"id": "c", "upload": 5, "download": 6, "closed": false}])"));
  clock.flush();
  ASSERT_EQ(r.calls.size(), 2) << r.calls.join(u'|').toStdString();
  EXPECT_EQ(r.calls[0], u"traffic a=4/3,b=2/1,c=6/5"_qs);
  // Compares only up to the seconds, so the way the time's ending is written is left open. The
  // next check covers the closing bracket and the bare "b".
  EXPECT_TRUE(r.calls[1].startsWith(u"closed a[failed refused:connection refused 10..20 2024-05-06T07:08:10"_qs))
      << r.calls[1].toStdString();
  EXPECT_TRUE(r.calls[1].endsWith(u"],b"_qs)) << r.calls[1].toStdString();
}

TEST(CoreEventManager, ADamagedRequestOrClosingRecordIsLoggedAndDropped) {
  FakeClock clock;
  CoreEventManager manager(clock);
  Recorder r;
  manager.addListener(&r);
  ErrorCapture errors;
  const char* good = R"({"id": "ok", "start": "2024-05-06T07:08:09Z", "metadata": {}, "chains": [], "rule": "",
                         "rulePayload": ""})";
  // Two different damages: a start that is no time, and below it a list where a record is
  // expected. Both are followed by a sound request, which must still arrive.
  manager.sendEvent(event(CoreEventType::request, R"({"id": "bad", "start": "yesterday", "metadata": {}, "chains": [],
                                                      "rule": "", "rulePayload": ""})"));
  manager.sendEvent(event(CoreEventType::request, R"(["not", "a", "record"])"));
  manager.sendEvent(event(CoreEventType::request, good));
  // A closing record that is damaged drops its whole event, as any damaged item does.
  manager.sendEvent(event(CoreEventType::requestTraffic,
                          R"([{"id": "ok", "closed": true, "start": "later", "metadata": {}}])"));
  clock.flush();
  // The traffic figures of the damaged closing item are missing here too: no call is made for any
  // part of that event.
  EXPECT_EQ(r.calls, (QList<QString>{u"request ok"_qs}));
  // With a single listener each damaged event gives one line: two for the requests and one for the
  // traffic.
  ASSERT_EQ(errors.lines.size(), 3) << errors.lines.join(u'|').toStdString();
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(errors.lines[i].contains(u"Unable to dispatch Core event request: "_qs))
        << errors.lines[i].toStdString();
  EXPECT_TRUE(errors.lines[2].contains(u"Unable to dispatch Core event requestTraffic: "_qs));
  EXPECT_TRUE(errors.lines[2].contains(u"[0]"_qs)) << errors.lines[2].toStdString();
}

TEST(CoreEventManager, RegistrationsCountAndChangesTakeEffectFromTheNextEvent) {
  FakeClock clock;
  CoreEventManager manager(clock);
  Recorder twice, late;
  manager.addListener(&twice);
  manager.addListener(&twice);
  struct Adder : CoreEventListener {
    CoreEventManager* manager;
    CoreEventListener* other;
    // Adds a listener while the manager is in the middle of dispatching, which must not disturb
    // the round that is under way.
    void onLoaded(const QString&) override { manager->addListener(other); }
  } adder;
  adder.manager = &manager;
  adder.other = &late;
  manager.addListener(&adder);
  manager.sendEvent(event(CoreEventType::loaded, R"("1")"));
  manager.sendEvent(event(CoreEventType::crash, R"("2")"));
  clock.flush();
  // Registered twice, so it is called twice for each event.
  EXPECT_EQ(twice.calls, (QList<QString>{u"loaded 1"_qs, u"loaded 1"_qs, u"crash 2"_qs, u"crash 2"_qs}));
  // "late" joins during the first event and misses it, but gets the second, although that one was
  // already queued. The listeners are therefore looked up when an event is dispatched, not when it
  // is sent.
  EXPECT_EQ(late.calls, (QList<QString>{u"crash 2"_qs}));
  // Takes away one of the two registrations. The next event then adds a single call to the four
  // already there, which makes the 5 checked at the end.
  manager.removeListener(&twice);
  manager.removeListener(&adder);
  manager.removeListener(&adder);  // absent: nothing
  manager.sendEvent(event(CoreEventType::crash, R"("3")"));
  clock.flush();
  EXPECT_EQ(twice.calls.size(), 5);
}

}  // namespace
}  // namespace ov
