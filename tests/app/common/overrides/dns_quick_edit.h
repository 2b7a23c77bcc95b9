#pragma once

// The quick edit of a DNS-like test spec: the app's DNS override YAML, written and read back.

#include "app/common/overrides/override_spec.h"
#include "app/models/override_yaml.h"

namespace ov::testing {

class DnsQuickEditOf : public OverrideQuickEdit<DnsOverrideKey, Dns> {
 public:
  QString overrideYaml(const Dns& model, const OrderedSet<DnsOverrideKey>& keys) const override {
    return ov::overrideYaml(model, keys);
  }
  OverrideRecord<DnsOverrideKey, Dns> applyOverrideYaml(const Dns& model, const QString& text) const override {
    auto applied = ov::applyOverrideYaml(model, text);
    return {applied.keys, applied.dns};
  }
  EditorSchema schema() const override { return EditorSchema::dns; }
};

}  // namespace ov::testing
