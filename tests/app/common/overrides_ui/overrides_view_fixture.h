/*
 * Lets tests work the override pages by taps and dialogs and then read back what was stored.
 * ProfileDnsSpec ties the DNS keys to one profile id, so a page built on it reads and writes that
 * profile, while storedDns reads the same two fields without going through the spec. The helpers
 * for dialogs and the editor act on whatever is open, so a row or the quick edit must be opened
 * first. Tests that use the quick edit call initOverridesNative before they open it.
 */
#pragma once

// The override screens in the app's root over a fresh database with the real profile copy, and
// a small DNS-like spec kept in one stored profile, with the YAML quick edit: "Listen" (text,
// checked as an address and port), "IPv6" (switch), "Cache size" (number), "Nameserver" (list)
// and the fallback filter's "GeoIP" (switch) and "Domain" (list) in their own group.

#include "app/common/validators/validators.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/common/ui/overrides/override_fields.h"
#include "app/common/ui/overrides/override_view.h"
#include "app/models/override_yaml.h"
#include "tests/app/common/overrides/dns_quick_edit.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::test {

using DnsKey = DnsOverrideKey;
using DnsRecord = OverrideRecord<DnsKey, Dns>;

// Each instance carries a target bound to its own profile id, so two specs with different ids work
// on different profiles.
class ProfileDnsSpec final : public OverrideSpec<DnsKey, Dns>, public ov::testing::DnsQuickEditOf {
 public:
  using Record = DnsRecord;
  explicit ProfileDnsSpec(qint64 profileId)
      : _target(std::make_shared<ProfileOverrideTarget<DnsKey, Dns>>(
            profileId, [](const ProfileOverrides& o) { return Record{o.dnsOverrideKeys, o.dns}; },
            [](const ProfileOverrides& o, const Record& r) {
              // Copies the profile's overrides first, so that the sections other than DNS are
              // kept. Keys and model change in the same write.
              ProfileOverrides out = o;
              out.dns = r.model;
              out.dnsOverrideKeys = r.keys;
              return out;
            })) {}

  std::shared_ptr<const Target> target() const override { return _target; }
  QList<DnsKey> values() const override {
    return {DnsKey::listen, DnsKey::ipv6, DnsKey::cacheMaxSize, DnsKey::nameserver, DnsKey::fallbackFilterGeoip,
            DnsKey::fallbackFilterDomain};
  }
  const Dns& defaults() const override {
    static const Dns d;
    return d;
  }
  std::shared_ptr<const OverrideField<Dns>> fieldOf(DnsKey key) const override {
    switch (key) {
      case DnsKey::listen:
        // validateListenAddress refuses a text such as "abc", while an empty text is accepted and
        // stored as no address.
        return std::make_shared<TextOverrideField<Dns>>(
            [](const Dns& d) { return d.listen; }, [](Dns d, const QString& v) { d.listen = v; return d; }, 255,
            &validateListenAddress, true);
      case DnsKey::cacheMaxSize:
        // No bounds are given here; the accepted range of 0 to 2147483647 comes with the number
        // field itself.
        return std::make_shared<NumberOverrideField<Dns>>([](const Dns& d) { return d.cacheMaxSize; },
                                                          [](Dns d, const qint64& v) { d.cacheMaxSize = v; return d; });
      case DnsKey::nameserver:
        return std::make_shared<ListOverrideField<Dns>>([](const Dns& d) { return d.nameserver; },
                                                        [](Dns d, const QList<QString>& v) { d.nameserver = v; return d; },
                                                        2048);
      case DnsKey::fallbackFilterGeoip:
        return std::make_shared<ToggleOverrideField<Dns>>(
            [](const Dns& d) { return d.fallbackFilter.geoip; },
            [](Dns d, const bool& v) { d.fallbackFilter.geoip = v; return d; });
      case DnsKey::fallbackFilterDomain:
        return std::make_shared<ListOverrideField<Dns>>(
            [](const Dns& d) { return d.fallbackFilter.domain; },
            [](Dns d, const QList<QString>& v) { d.fallbackFilter.domain = v; return d; }, 512);
      default:
        // ipv6 has no case of its own and is served by this branch. A key added to values()
        // without a case would therefore read and write ipv6.
        return std::make_shared<ToggleOverrideField<Dns>>([](const Dns& d) { return d.ipv6; },
                                                          [](Dns d, const bool& v) { d.ipv6 = v; return d; });
    }
  }
  QString label(DnsKey key, const AppLocalizations& m) const override {
    switch (key) {
      case DnsKey::listen: return m.listen();
      case DnsKey::cacheMaxSize: return m.cacheMaxSize();
      case DnsKey::nameserver: return QStringLiteral("Nameserver");
      case DnsKey::fallbackFilterGeoip: return QStringLiteral("GeoIP");
      case DnsKey::fallbackFilterDomain: return m.domain();
      default: return QStringLiteral("IPv6");
    }
  }
  QString title(const AppLocalizations&) const override { return QStringLiteral("DNS"); }
  OverrideText description(DnsKey key) const override {
    // The only key with help. The sheet shows the text as the second line of the "Domain" entry.
    if (key == DnsKey::fallbackFilterDomain) return [](const AppLocalizations& m) { return m.fallbackFilterDomainDesc(); };
    return {};
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::dns; }
  QString sectionOf(DnsKey key, const AppLocalizations& m) const override {
    // The two fallback filter keys have a parent in their names and form their own group; the
    // other four go under the general options.
    return keyParent(key) ? m.fallbackFilter() : m.options();
  }

 private:
  std::shared_ptr<const Target> _target;
};

inline void initOverridesNative() {
  // The library is one instance for the whole process, so only the first test that needs it pays
  // for the start and later calls return at once.
  if (OrvaneLib::instance().isInitialized()) return;
  ov::testing::Outcome<void> outcome;
  ov::testing::watch(OrvaneLib::instance().init(), &outcome);
  // The start finishes asynchronously and is recorded in outcome while the event loop turns, so
  // the function has to wait here before a test may use the library.
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
}

class OverridesViewTest : public ProfilesViewTest {
 protected:
  // A stored field-by-field profile, its id.
  qint64 storeProfile() {
    const Profile p = Profile::custom(QStringLiteral("Mine"));
    profiles->put(p);
    // Lets the pending work finish, so that a page opened with the returned id finds the profile
    // stored.
    settle();
    return p.id;
  }
  DnsRecord storedDns(qint64 id) {
    const Profile p = stored(id);
    return {p.overrides.dnsOverrideKeys, p.overrides.dns};
  }
  PatchClashConfig patch() { return container().read(patchClashConfigProvider); }

  // The input dialog open now, after typing `text` over its field and submitting.
  tavik::InputDialogState* submitInput(const QString& text) {
    auto* dialog = tester.findState<tavik::InputDialogState>();
    if (!dialog) return nullptr;
    dialog->controller().setText(text);
    tester.pumpAndSettle();
    dialog->submit();
    tester.pumpAndSettle();
    settle();
    return tester.findState<tavik::InputDialogState>();
  }
  void dismissDialog() {
    // Pops the front route without asking what it is, so call it only while a dialog or sheet is
    // open.
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
    tester.pumpAndSettle();
  }
  // A bar action of the front page by its tooltip; null when absent.
  const tavik::IconButtonData* barAction(const QString& tooltip) {
    const tk::Element* found = nullptr;
    // Returns false for each element, so the walk goes on to the end and found holds the last
    // Scaffold visited, which is taken as the front page. The result points into that widget's own
    // action list, so use it before the page is rebuilt.
    tester.find([&](tk::Element& x) {
      if (dynamic_cast<const Scaffold*>(&x.widget())) found = &x;
      return false;
    });
    if (!found) return nullptr;
    for (const auto& a : static_cast<const Scaffold&>(found->widget()).actions)
      if (a.tooltip == tooltip) return &a;
    return nullptr;
  }
  // False both for an absent action and for one that is present without a handler. Check for null
  // first where the difference matters.
  static bool enabled(const tavik::IconButtonData* b) { return b && b->onPressed != tavik::ActionRef(); }

  EditorPageState* editor() { return tester.findState<EditorPageState>(); }
  // Replaces the editor's whole text, then asks to leave as the back button does.
  bool leaveEditorWith(const QString& text) {
    auto* page = editor();
    // The editor page can exist before its controller does, so tests wait for both before they
    // call this.
    if (!page || !page->controller()) return false;
    auto& document = page->controller()->document();
    // Must be worked out before the replacement, since afterwards the two texts are equal. It
    // decides whether a question about saving is expected below.
    const bool changed = document.text() != text;
    document.replace(0, document.length(), text);
    tester.pumpAndSettle();
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    // Gives the leaving page 40 frames of 16 ms, 640 ms in all, and lets the event loop run
    // between them, because the work started by leaving needs both.
    for (int i = 0; i < 40; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      tester.pump(std::chrono::milliseconds(16));
    }
    tester.pumpAndSettle();
    settle();
    // Changed text is applied only once "Save the changes?" is confirmed.
    if (changed && !(showsText(QStringLiteral("Save the changes?")) && tapSettled(QStringLiteral("Confirm")))) return false;
    settle();
    // True means the question was confirmed or was not needed. It does not mean that the text was
    // stored: a text the spec refuses leads to a further question, which the test has to answer.
    return true;
  }
};

}  // namespace ov::test
