/*
 * Shows one sniffed protocol as a list row and, on a tap, as a page where its ports and
 * destination override are edited. SniffField::build hands the override model and the protocol's
 * key to the row, and the row passes both on to the page, so the two read and write the same
 * stored entry. Both states select the protocol's ports through their own StateWatches, which is
 * how an edit on the page reaches the subtitle of the row beneath it. Writes go the other way,
 * through updateModel on the model, and no copy of the entry is kept in either state.
 */
#include "app/features/sniffer/ui/sniff_item.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/common/validators/validators.h"
#include "app/common/ui/form/list_edit_view.h"
#include "app/common/ui/overrides/override_watch.h"
#include "app/features/sniffer/sniffer_keys.h"
#include "app/features/sniffer/ui/sniffer_override_spec.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

// A port or a range "a-b": at most five digits a side and the hyphen.
constexpr int kSniffPortLength = 11;

// The row holds no ports of its own: they are selected from the model in build, so the subtitle
// follows what is stored.
class SniffItemState final : public tk::State<SniffItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const SniffItem& w = widget();
    const AppLocalizations messages = AppLocalizations::of(context);
    const SnifferOverrideKey key = w.key;
    // Narrowed to the ports of this one key, since the row shows nothing else of the sniffer
    // settings. The selector holds the key by value and so does not refer to a local of build.
    const QList<QString> ports =
        selectModel(_watches, context, w.model, [key](const Sniffer& s) { return s.sniffOf(key).ports; });
    auto row = ListItem::open(tk::make<tk::Text>(snifferKeyLabel(key, messages)), tk::make<SniffView>(w.model, key));
    auto subtitle = tk::make<tk::Text>(sniffPortsText(messages, ports));
    // A long port list is cut to one line with an ellipsis; the full list is on the page.
    subtitle->maxLines = 1;
    subtitle->overflow = tk::TextOverflow::ellipsis;
    row->subtitle = subtitle;
    row->leading = w.remove;
    return row;
  }

 private:
  StateWatches _watches{this};
};

// The page watches the ports for the summary of their row.
class SniffViewState final : public tk::State<SniffView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> SniffItem::createState() const { return std::make_unique<SniffItemState>(); }
std::unique_ptr<tk::StateBase> SniffView::createState() const { return std::make_unique<SniffViewState>(); }

// The label argument is left unnamed because the row derives its text from the key with
// snifferKeyLabel.
OverrideRow SniffField::build(std::shared_ptr<const OverrideModel<Sniffer>> model, OverrideRow remove,
                              OverrideText) const {
  return tk::make<SniffItem>(std::move(model), key, std::move(remove));
}

tk::WidgetRef SniffViewState::build(tk::BuildContext& context) {
  const AppLocalizations messages = AppLocalizations::of(context);
  const auto target = widget().model;
  const SnifferOverrideKey protocol = widget().key;
  // Selected here for the summary alone; the list item below has a selector of its own for the
  // items it edits.
  const QList<QString> current =
      selectModel(_watches, context, target, [protocol](const Sniffer& s) { return s.sniffOf(protocol).ports; });
  // Each row writes one part of the protocol's entry and keeps the other.
  const auto writeSniff = [target, protocol](ProviderContainer& container,
                                             const std::function<SnifferConfig(SnifferConfig)>& change) {
    // The change is applied to the entry inside the Sniffer that updateModel passes in, not to
    // `current`, which dates from the last build. Editing the ports therefore leaves the
    // destination as stored, and the reverse.
    target->updateModel(container, [&](const Sniffer& s) { return s.withSniff(protocol, change(s.sniffOf(protocol))); });
  };

  auto ports = tk::make<ConfigListEditItem>(
      messages.ports(),
      [target, protocol](StateWatches& w, tk::BuildContext& c) {
        return selectModel(w, c, target, [protocol](const Sniffer& s) { return s.sniffOf(protocol).ports; });
      },
      [writeSniff, container = &StateScope::containerOf(context)](const QList<QString>& items) {
        // The inner function refers to `items` by reference, so it has to run before this callback
        // returns.
        writeSniff(*container, [&](SnifferConfig config) {
          config.ports = items;
          return config;
        });
      },
      kSniffPortLength);
  // Checks one entry at a time, a port or a range, with the messages of the language the page was
  // built in.
  ports->itemValidator = [messages](const QString& text) { return validatePortRange(text, messages); };
  ports->summary = sniffPortsText(messages, current);

  // The stored overrideDest and the choices on screen are different types: sniffDestinationOf
  // converts on reading and sniffDestinationValue on writing. A new choice has to be handled by
  // both, and by sniffDestinationLabel.
  auto destination = tk::make<ConfigOptionsItem<SniffDestination>>(
      [target, protocol](StateWatches& w, const tk::BuildContext& c) {
        return selectModel(w, c, target,
                           [protocol](const Sniffer& s) { return sniffDestinationOf(s.sniffOf(protocol).overrideDest); });
      },
      [](const AppLocalizations& m) { return m.overrideDestination(); },
      [writeSniff](ProviderContainer& container, const SniffDestination& choice) {
        writeSniff(container, [&](SnifferConfig config) {
          config.overrideDest = sniffDestinationValue(choice);
          return config;
        });
      },
      std::vector<SniffDestination>(kSniffDestinations.begin(), kSniffDestinations.end()),
      [messages](const SniffDestination& d) { return sniffDestinationLabel(d, messages); });

  // The page has a single section, which is therefore both the top one and the last.
  tavik::SectionOptions options;
  options.atTop = true;
  options.last = true;
  auto section = tavik::generateSection({ports, destination}, options);
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto scaffold = tk::make<Scaffold>(tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
      insets.page(contentTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), section)));
  scaffold->title = snifferKeyLabel(protocol, messages);
  return scaffold;
}

}  // namespace ov
