#include "app/common/converter.h"

#include "app/common/print.h"
#include "app/common/record.h"

namespace ov {

namespace detail {

namespace {

// Deeper damaged values are dropped whole: bounds the walk's recursion on hostile input.
constexpr int kMaxRepairDepth = 64;

// Builds the kept document in place inside `root`, so that every test decodes the real
// candidate (entries kept so far at every level, the candidate in its place) without copies.
// The value under test is always the last element of its container.
class Salvager {
public:
    Salvager(Json& root, const std::function<bool(const Json&)>& accepts) : _root(root), _accepts(accepts) {}

    void entries(Json& source, Json& kept, const QString& path, QStringList& damaged, int depth) {
        for (auto& [key, value] : source.items()) {
            const QString keyText = fromUtf8(key);
            const QString entryPath = path.isEmpty() ? keyText : path + QLatin1Char('.') + keyText;
            salvage(std::move(value), kept, &key, entryPath, damaged, depth);
        }
    }

    void items(Json& source, Json& kept, const QString& path, QStringList& damaged, int depth) {
        qsizetype index = 0;
        for (Json& item : source) {
            salvage(std::move(item), kept, nullptr, path + QStringLiteral("[%1]").arg(index), damaged, depth);
            ++index;
        }
    }

private:
    // `key` names the map entry; nullptr means an item appended to a list.
    void salvage(Json value, Json& container, const std::string* key, const QString& path, QStringList& damaged,
                 int depth) {
        place(container, key, std::move(value));
        if (_accepts(_root)) return;
        value = take(container, key);
        if ((value.is_object() || value.is_array()) && depth < kMaxRepairDepth) {
            const bool isObject = value.is_object();
            place(container, key, isObject ? Json::object() : Json::array());
            Json& repair = container.back();
            QStringList inner;
            if (isObject) entries(value, repair, path, inner, depth + 1);
            else items(value, repair, path, inner, depth + 1);
            if (!repair.empty() && _accepts(_root)) {
                damaged.append(inner);
                return;
            }
            take(container, key);
        }
        damaged.append(path);
    }

    static void place(Json& container, const std::string* key, Json value) {
        if (key) container.emplace(*key, std::move(value));
        else container.push_back(std::move(value));
    }

    static Json take(Json& container, const std::string* key) {
        Json value = std::move(container.back());
        if (key) container.erase(*key);
        else container.get_ref<Json::array_t&>().pop_back();
        return value;
    }

    Json& _root;
    const std::function<bool(const Json&)>& _accepts;
};

// The short failure of a discard line without the stored text it may quote. Readers name the
// offending value after a colon or in quotes ("unknown Mode value \"x\"", "Invalid geo resource:
// x"); stored values can be secrets, so a problem is kept only up to the first of those. The
// path stays: it names the lost value, which is what the line is for.
QString failureWithoutStoredText(const std::exception_ptr& failure) {
    const auto head = [](const QString& text) {
        qsizetype end = text.size();
        for (const QChar mark : {u':', u'"', u'\''}) {
            const qsizetype at = text.indexOf(mark);
            if (at >= 0) end = std::min(end, at);
        }
        return text.first(end).trimmed();
    };
    try {
        std::rethrow_exception(failure);
    } catch (const JsonReadError& e) {
        const QString problem = head(e.problem());
        return e.path().isEmpty() ? problem : e.path() + QStringLiteral(": ") + problem;
    } catch (const std::exception& e) {
        return head(compactError(e));
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

int& salvageProbeDepth() {
    thread_local int depth = 0;
    return depth;
}

Json salvageDocument(const Json& document, const std::function<bool(const Json&)>& accepts, QStringList& damaged) {
    Json source = document;
    Json root = Json::object();
    Salvager(root, accepts).entries(source, root, QString(), damaged, 0);
    return root;
}

void logDiscarded(const QString& label, const QStringList& damaged, const std::exception_ptr& failure) {
    if (salvageProbeDepth() != 0) return;
    commonPrint().log(QStringLiteral("Discarded damaged %1 values %2: %3")
                          .arg(label, damaged.join(QStringLiteral(", ")), failureWithoutStoredText(failure)),
                      LogLevel::warning);
}

}  // namespace detail

}  // namespace ov
