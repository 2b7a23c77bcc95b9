#pragma once

#include <QHashFunctions>
#include <QList>

#include <functional>
#include <memory>

namespace ov {

// Removes the oldest items so that at most `maxLength` remain (0 means no limit).
template<typename T>
void truncate(QList<T>& list, qint64 maxLength) {
    if (maxLength != 0 && list.size() > maxLength) list.remove(0, list.size() - maxLength);
}

// A bounded list value keeping only the newest `maxLength` items (0: no limit).
//
// Values made by `append` share one item store, so an append costs no copy whatever the
// length; each such value has a higher `version`. Two values are equal only when they share
// the store and have the same version: a value made by `append` never equals its source, so a
// notifier that publishes only changed values always publishes it. Only the owner of a list
// appends to it; readers take `list()` snapshots instead of iterating the live store.
template<typename T>
class FixedList {
public:
    FixedList() : FixedList(0) {}
    explicit FixedList(qint64 maxLength) : FixedList(maxLength, std::make_shared<QList<T>>()) {}
    FixedList(qint64 maxLength, QList<T> list) : FixedList(maxLength, std::make_shared<QList<T>>(std::move(list))) {}
    // Adopts `store` itself as the item store (truncating it), not a copy.
    FixedList(qint64 maxLength, std::shared_ptr<QList<T>> store) : _maxLength(maxLength), _items(std::move(store)) {
        if (!_items) _items = std::make_shared<QList<T>>();
        truncate(*_items, _maxLength);
    }

    qint64 maxLength() const { return _maxLength; }
    qint64 version() const { return _version; }
    qsizetype size() const { return _items->size(); }
    bool isEmpty() const { return _items->isEmpty(); }
    const T& operator[](qsizetype index) const { return _items->at(index); }

    // Appends in place to the shared store.
    void add(T item) {
        _items->append(std::move(item));
        truncate(*_items, _maxLength);
        _hasCache = false;
    }

    // Appends, then returns the next value: same store, version + 1.
    FixedList append(T item) {
        add(std::move(item));
        FixedList next(_maxLength, _items, _version + 1);
        return next;
    }

    // Empties the store in place; the version stays.
    void clear() {
        _items->clear();
        _hasCache = false;
    }

    // An independent list with the same capacity and a copy of the items, version 0.
    FixedList copyWith() const { return FixedList(_maxLength, QList<T>(*_items)); }

    // Snapshot, oldest first; later appends do not change it.
    QList<T> list() const {
        if (!_hasCache) {
            _listCache = QList<T>(*_items);
            _hasCache = true;
        }
        return _listCache;
    }

    friend bool operator==(const FixedList& a, const FixedList& b) {
        return a._items.get() == b._items.get() && a._version == b._version;
    }
    friend size_t qHash(const FixedList& list, size_t seed = 0) {
        return qHashMulti(seed, static_cast<const void*>(list._items.get()), list._version);
    }

private:
    FixedList(qint64 maxLength, std::shared_ptr<QList<T>> store, qint64 version)
        : _maxLength(maxLength), _items(std::move(store)), _version(version) {}

    qint64 _maxLength = 0;
    std::shared_ptr<QList<T>> _items;
    qint64 _version = 0;
    mutable QList<T> _listCache;
    mutable bool _hasCache = false;
};

}  // namespace ov

template<typename T>
struct std::hash<ov::FixedList<T>> {
    size_t operator()(const ov::FixedList<T>& list) const { return qHash(list); }
};
