#pragma once

// The copies of the app-wide lists kept in a plain integer position (`order`): the scripts, the
// icon sets, the stored rule providers (clash_providers_copy.h) and the MITM modules. They share
// put, del and order; a move rewrites only the records whose position changed, in one batch.

#include "app/common/iterable.h"
#include "app/database/copies/optimistic_copy.h"
#include "app/database/icons_dao.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/scripts_dao.h"
#include "app/models/common/icon_set.h"
#include "app/models/mitm_module.h"
#include "app/models/script.h"

#include <QList>

namespace ov {

namespace copies {

// Gives each record whose `order` is not its position that position; `changed` receives the
// renumbered records in list order.
template <typename T>
QList<T> renumbered(QList<T> list, QList<T>& changed) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].order == i) continue;
    list[i].order = i;
    changed << list[i];
  }
  return list;
}

}  // namespace copies

// put, del and order over records with an `id` and an integer `order`, written through `Dao`
// (`put`, `del`, `putAll`).
template <typename T, typename Dao>
class PositionedListCopy : public OptimisticCopy<QList<T>> {
 public:
  using Base = OptimisticCopy<QList<T>>;
  using typename Base::Reader;
  using typename Base::Write;

  // Replaces the record with its id in place, or appends it; upserts its row. The record keeps
  // the `order` it brings.
  void put(const T& record) { this->optimistic(replacedOrAppended(record), putWrite(record)); }
  // Removes the first record with the id and deletes its row; nothing at all when there is none.
  void del(qint64 id) {
    QList<T> next = this->value();
    for (qsizetype i = 0; i < next.size(); ++i) {
      if (next[i].id != id) continue;
      next.removeAt(i);
      this->optimistic(std::move(next), delWrite(id));
      return;
    }
  }
  // Moves one record and renumbers; writes only the records whose position changed, in one
  // batch. An index outside the list changes nothing.
  void order(int oldIndex, int newIndex) {
    const QList<T>& list = this->value();
    if (oldIndex < 0 || oldIndex >= list.size() || newIndex < 0 || newIndex >= list.size()) return;
    QList<T> changed;
    QList<T> next = copies::renumbered(copyAndReorder(list, oldIndex, newIndex), changed);
    this->optimistic(std::move(next), [run = _run, changed]() {
      return run([changed](SqliteConnection& c) { Dao::putAll(c, changed); });
    });
  }

 protected:
  PositionedListCopy(CopyWriteRunner run, Reader reader) : _run(std::move(run)) { this->settled(std::move(reader)); }

  QList<T> replacedOrAppended(const T& record) const {
    QList<T> next = this->value();
    for (T& entry : next)
      if (entry.id == record.id) {
        entry = record;
        return next;
      }
    next << record;
    return next;
  }
  Write putWrite(const T& record) const {
    return [run = _run, record]() { return run([record](SqliteConnection& c) { Dao::put(c, record); }); };
  }
  Write delWrite(qint64 id) const {
    return [run = _run, id]() { return run([id](SqliteConnection& c) { Dao::del(c, id); }); };
  }

  CopyWriteRunner _run;
};

// The reader of a copy: `read` on the writer connection, or on a reader of its own (apart).
template <typename F>
auto copyReader(Database& database, F read, bool apart) {
  using R = std::invoke_result_t<F&, SqliteConnection&>;
  return [&database, read, apart]() -> QCoro::Task<R> {
    return apart ? database.readApart(read) : database.run(read);
  };
}

// The user's scripts.
class Scripts final : public PositionedListCopy<Script, ScriptsDao> {
 public:
  explicit Scripts(Database& database);
  Scripts(CopyWriteRunner run, Reader reader) : PositionedListCopy(std::move(run), std::move(reader)) {}
};

// The icon sets; kept for the life of the app, read apart from the writer.
class IconSets final : public PositionedListCopy<IconSet, IconSetsDao> {
 public:
  explicit IconSets(Database& database);
  IconSets(CopyWriteRunner run, Reader reader) : PositionedListCopy(std::move(run), std::move(reader)) {}
  // Removes every set with the id and deletes its row, whether or not the list had it.
  void del(qint64 id);
};

// The MITM modules.
class MitmModules final : public OptimisticCopy<QList<MitmModule>> {
 public:
  explicit MitmModules(Database& database);
  MitmModules(CopyWriteRunner run, Reader reader);
  // A known module is replaced in place (`first` is ignored). A new one goes last with the list's
  // length as its position, or, with `first`, in front, the whole list renumbered and every
  // module whose position changed written in one batch.
  void put(const MitmModule& module, bool first = false);

 private:
  CopyWriteRunner _run;
};

}  // namespace ov
