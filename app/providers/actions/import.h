#pragma once

// Filling a custom profile from a whole configuration file, and the usage queries the editors
// ask before deleting something that may still be referred to.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/profile.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

// An existing source: (age secret key, url).
using ImportSource = std::pair<QString, QString>;

// What exists already, the input of reading a file into a plan.
struct CustomImportInput {
  QSet<QString> groupNames;                   // groups of the other custom profiles
  QSet<QString> profileLabels;                // every profile's label and display label
  OrderedMap<ImportSource, QString> profileSources;  // subscription sources to display labels, in stored order
  QList<Json> proxies;                        // definitions of all custom proxies
  QSet<QString> ruleProviderLabels;
  OrderedMap<ImportSource, QString> ruleProviderSources;  // remote stored rule providers to labels, in stored order
};

struct CustomImportProfile {
  QString ageSecretKey;
  QString content;  // YAML, for an inline provider
  QString label;
  QString url;      // empty for an inline provider
};
struct CustomImportRuleProvider {
  QString content;
  QString label;
  QString url;
};

// The plan of one import.
struct CustomProfileImport {
  QList<CustomImportProfile> profiles;
  QList<CustomImportRuleProvider> ruleProviders;
  QList<Json> proxies;                    // to add to the custom proxies
  OrderedMap<QString, QString> dialers;   // proxy name to the name it dials through
  QList<ProxyGroup> groups;
  QList<Rule> rules;
  ProfileOverrides overrides;
  qint64 droppedSubRules = 0;
};

// Reads a file into a plan; runs in a background worker on copies, shares nothing.
using CustomImportReader = std::function<CustomProfileImport(CustomImportInput input, QByteArray bytes)>;

class ProfileImportAction final : public Action {
 public:
  using Action::Action;

  QCoro::Task<CustomProfileImport> readCustomImport(qint64 profileId, QByteArray bytes, CustomImportReader reader);
  // Stores every record of the plan first, then runs the downloads and compilations of its
  // providers (four at a time, failures listed at the end).
  QCoro::Task<void> importCustomProfile(qint64 profileId, CustomProfileImport plan);

  // The custom profiles that use any of the proxy names.
  QCoro::Task<QList<Profile>> proxyUsers(QSet<QString> names);
  // The other profiles that use this one as a proxy provider; none for a custom profile.
  QCoro::Task<QList<Profile>> providerUsers(Profile profile);
  // The names of the given groups that the rest of the profile still refers to.
  QCoro::Task<OrderedSet<QString>> groupsInUse(qint64 profileId, QSet<qint64> groupIds);

 private:
  ProfilesEnvironment& env() const;
};

extern const ActionProvider<ProfileImportAction> profileImportActionProvider;

}  // namespace ov
