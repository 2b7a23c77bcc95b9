#pragma once

// "Quick actions": the ready-made rule groups, any number of which the user ticks and confirms;
// the sheet closes and hands the new rules to its caller.

#include <QList>

#include <functional>
#include <set>

#include "app/common/form/rule_preset.h"
#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

class RulePresetSheet final : public tk::StatefulWidget {
 public:
  explicit RulePresetSheet(std::function<void(QList<Rule>)> onConfirm, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), onConfirm(std::move(onConfirm)) {}
  std::function<void(QList<Rule>)> onConfirm;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class RulePresetSheetState final : public tk::State<RulePresetSheet> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  const std::set<RulePreset>& ticked() const { return _ticked; }
  void toggle(RulePreset preset);
  void confirm();

 private:
  tk::WidgetRef buildRow(tk::BuildContext& context, int index);
  std::set<RulePreset> _ticked;
};

// The preset's rule lines, one per line, cut to one line each.
class _PresetSubtitle final : public tk::StatelessWidget {
 public:
  explicit _PresetSubtitle(RulePreset preset) : preset(preset) {}
  RulePreset preset;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

const Glyph& rulePresetGlyph(RulePreset preset);

}  // namespace ov
