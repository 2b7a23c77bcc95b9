/*
 * Tells the generic override section how to list, read, change and describe options held in
 * PatchClashConfig. Each field is a pair of functions, one that reads a value from a config and
 * one that returns a changed copy, so the config passed in stays as it was. The target follows the
 * same pattern with generalOverridesOf and withGeneralOverrides. The spec object holds no settings
 * itself, which lets every caller share one.
 */
#include "app/features/general/ui/general_override_spec.h"

#include "app/common/ui/overrides/override_fields.h"

namespace ov {

namespace {

using GeneralToggle = ToggleOverrideField<PatchClashConfig>;

// The member pointer is a template argument, so neither lambda has to capture anything.
template <bool PatchClashConfig::*member>
std::shared_ptr<const OverrideField<PatchClashConfig>> generalSwitchOf() {
  return std::make_shared<GeneralToggle>([](const PatchClashConfig& p) { return p.*member; },
                                         [](const PatchClashConfig& p, const bool& on) {
                                           PatchClashConfig out = p;
                                           out.*member = on;
                                           return out;
                                         });
}

class GeneralOverrideSpecImpl final : public GeneralOverrideSpecBase {
 public:
  std::shared_ptr<const Target> target() const override {
    static const std::shared_ptr<const Target> patchTarget =
        std::make_shared<PatchOverrideTarget<GeneralOverrideKey, PatchClashConfig>>(
            &generalOverridesOf, &withGeneralOverrides,
            [](const AppLocalizations& messages) { return messages.generalOverrideDesc(); });
    return patchTarget;
  }
  QList<GeneralOverrideKey> values() const override { return generalOverrideKeys(); }
  const PatchClashConfig& defaults() const override {
    // The defaults are those of a default-constructed config. It is static because the method
    // returns a reference.
    static const PatchClashConfig patch;
    return patch;
  }
  std::shared_ptr<const OverrideField<PatchClashConfig>> fieldOf(GeneralOverrideKey key) const override {
    switch (key) {
      case GeneralOverrideKey::testUrl:
        return std::make_shared<TextOverrideField<PatchClashConfig>>(
            [](const PatchClashConfig& p) { return p.testUrl; },
            [](const PatchClashConfig& p, const QString& url) {
              PatchClashConfig out = p;
              out.testUrl = url;
              return out;
            },
            2048, &validateTestUrl);
      case GeneralOverrideKey::unifiedDelay: return generalSwitchOf<&PatchClashConfig::unifiedDelay>();
      case GeneralOverrideKey::tcpConcurrent: return generalSwitchOf<&PatchClashConfig::tcpConcurrent>();
      case GeneralOverrideKey::ipv6: return generalSwitchOf<&PatchClashConfig::ipv6>();
      // Also a switch, but geoLowMemory and withGeoLowMemory translate between the config and
      // on/off, so no member pointer is used.
      case GeneralOverrideKey::geodataLoader:
        return std::make_shared<GeneralToggle>(&geoLowMemory,
                                               [](const PatchClashConfig& p, const bool& on) { return withGeoLowMemory(p, on); });
    }
    // A key without a case above ends here with a null field. The switch has no default label, so
    // compilers can warn about a missing case.
    return nullptr;
  }
  QString label(GeneralOverrideKey key, const AppLocalizations& messages) const override {
    return generalOverrideLabel(key, messages);
  }
  QString title(const AppLocalizations& messages) const override { return messages.core(); }
  OverrideText description(GeneralOverrideKey key) const override {
    // The English text only serves to find out whether the key has a description; without one the
    // result is an empty OverrideText. The returned function looks the text up again in the
    // language it is called with.
    if (!generalOverrideDescription(key, AppLocalizationsEn())) return {};
    return [key](const AppLocalizations& messages) { return generalOverrideDescription(key, messages).value_or(QString()); };
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::data; }
};

}  // namespace

std::shared_ptr<const GeneralOverrideSpecBase> generalOverrideSpec() {
  static const std::shared_ptr<const GeneralOverrideSpecBase> spec = std::make_shared<GeneralOverrideSpecImpl>();
  return spec;
}

}  // namespace ov
