#pragma once

// The hot-key settings screen: the twelve bindable actions in four groups, each with its key
// combination or "Not set", refused combinations marked, and a recorder dialog that reads the
// physical keyboard to record a new combination, move one from another action or clear one.
// The screen edits the list of bindings only; the hot-key manager registers them.

#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/glyph.h"
#include "app/models/hot_key_action.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct HotKeySection {
  QString (AppLocalizations::*title)() const;
  QList<HotAction> actions;
};
// The groups of the screen, in order: general, outbound mode, network, proxies.
const QList<HotKeySection>& hotKeySections();

// A keyboard: the screen's intro and the shell's way to it.
const Glyph& keyboardGlyph();

class HotKeyView final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One key of a combination as a cap: small in the rows, large in the recorder; `faded` for the
// placeholder of the key still to come.
class KeyCap final : public tk::StatelessWidget {
 public:
  KeyCap(QString label, bool large, bool error = false, bool faded = false)
      : label(std::move(label)), large(large), error(error), faded(faded) {}
  QString label;
  bool large, error, faded;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The dialog recording one binding. It starts empty whatever the binding holds; while it is open
// every global hot key is off and no key reaches the app's other shortcuts.
class HotKeyRecorder final : public tk::StatefulWidget {
 public:
  explicit HotKeyRecorder(HotKeyAction binding) : binding(std::move(binding)) {}
  HotKeyAction binding;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class HotKeyRecorderState final : public tk::State<HotKeyRecorder> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The recorded combination so far (the recorder's action with no key while none is recorded).
  HotKeyAction draft() const;
  bool valid() const;
  bool invalid() const { return _key && !valid(); }

 private:
  bool onKey(const tk::KeyEvent& e, quint32 physicalKey);
  void close(std::optional<HotKeyAction> save);

  std::optional<qint64> _key;
  OrderedSet<KeyboardModifier> _modifiers;
  int _handler = 0;
  bool _closed = false;
  tk::FocusNode _focus{QStringLiteral("HotKeyRecorder")};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
