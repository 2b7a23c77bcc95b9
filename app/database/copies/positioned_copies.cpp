#include "app/database/copies/positioned_copies.h"

namespace ov {

Scripts::Scripts(Database& database)
    : Scripts(databaseWriteRunner(database), copyReader(database, &ScriptsDao::query, false)) {}

IconSets::IconSets(Database& database)
    : IconSets(databaseWriteRunner(database), copyReader(database, &IconSetsDao::query, true)) {}

void IconSets::del(qint64 id) {
  QList<IconSet> next;
  for (const IconSet& s : value())
    if (s.id != id) next << s;
  optimistic(std::move(next), delWrite(id));
}

MitmModules::MitmModules(Database& database)
    : MitmModules(databaseWriteRunner(database), copyReader(database, &MitmModulesDao::query, false)) {}

MitmModules::MitmModules(CopyWriteRunner run, Reader reader) : _run(std::move(run)) { settled(std::move(reader)); }

void MitmModules::put(const MitmModule& module, bool first) {
  QList<MitmModule> next = value();
  for (MitmModule& m : next)
    if (m.id == module.id) {
      m = module;
      optimistic(std::move(next), [run = _run, module]() {
        return run([module](SqliteConnection& c) { MitmModulesDao::put(c, module); });
      });
      return;
    }
  if (first) {
    next.prepend(module);
    QList<MitmModule> changed;
    next = copies::renumbered(std::move(next), changed);
    optimistic(std::move(next), [run = _run, changed]() {
      return run([changed](SqliteConnection& c) { MitmModulesDao::putAll(c, changed); });
    });
    return;
  }
  MitmModule added = module;
  added.order = next.size();
  next << added;
  optimistic(std::move(next), [run = _run, added]() {
    return run([added](SqliteConnection& c) { MitmModulesDao::put(c, added); });
  });
}

}  // namespace ov
