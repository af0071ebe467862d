#pragma once

// List models of the window. The logic hands over the complete list; the model
// matches it with the rows it has by key (a row's `id`, a text's value, or the
// place for rows without an id) and tells the views only what changed: rows
// removed, inserted and moved, and `dataChanged` with the changed roles. An
// identical list emits nothing. UI thread only.

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace vozor {

// The part of every list model that QML sees besides the roles: `count`.
class ListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void count_changed();

protected:
    // Turns `rows` into `next` with the fewest signals it finds: removes, then
    // inserts and moves in the new order, and `update(i, row, next_row)` for
    // every row kept (it assigns and emits dataChanged when they differ).
    // `key(rows, i)` is the key of row i. When either list repeats a key the
    // model resets instead.
    template <typename Rows, typename Key, typename Update>
    void replace_keyed(Rows& rows, Rows next, Key key, Update update) {
        const auto old_count = rows.size();
        apply_keyed(rows, std::move(next), key, update);
        if (rows.size() != old_count) {
            emit count_changed();
        }
    }

private:
    template <typename Rows, typename Key, typename Update>
    void apply_keyed(Rows& rows, Rows next, Key key, Update update) {
        const auto n = static_cast<int>(next.size());
        if (static_cast<int>(rows.size()) == n) {
            bool same_keys = true;
            for (int i = 0; i < n && same_keys; ++i) {
                same_keys = key(rows, i) == key(next, i);
            }
            if (same_keys) {
                for (int i = 0; i < n; ++i) {
                    update(i, rows[i], std::move(next[i]));
                }
                return;
            }
        }

        using K = std::decay_t<decltype(key(rows, 0))>;
        QSet<K> next_keys;
        next_keys.reserve(n);
        for (int i = 0; i < n; ++i) {
            next_keys.insert(key(next, i));
        }
        QSet<K> kept;
        kept.reserve(static_cast<int>(rows.size()));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            kept.insert(key(rows, i));
        }
        if (next_keys.size() != n || kept.size() != static_cast<int>(rows.size())) {
            beginResetModel();
            rows = std::move(next);
            endResetModel();
            return;
        }

        for (int last = static_cast<int>(rows.size()) - 1; last >= 0; --last) {
            if (next_keys.contains(key(rows, last))) {
                continue;
            }
            int first = last;
            while (first > 0 && !next_keys.contains(key(rows, first - 1))) {
                --first;
            }
            beginRemoveRows({}, first, last);
            for (int i = first; i <= last; ++i) {
                kept.remove(key(rows, i));
            }
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
            endRemoveRows();
            last = first;
        }

        for (int i = 0; i < n;) {
            if (i < static_cast<int>(rows.size()) && key(rows, i) == key(next, i)) {
                update(i, rows[i], std::move(next[i]));
                ++i;
                continue;
            }
            if (!kept.contains(key(next, i))) {
                int end = i + 1;
                while (end < n && !kept.contains(key(next, end))) {
                    ++end;
                }
                beginInsertRows({}, i, end - 1);
                for (int k = i; k < end; ++k) {
                    rows.insert(rows.begin() + k, std::move(next[k]));
                }
                endInsertRows();
                i = end;
                continue;
            }
            int from = i + 1;
            const auto wanted = key(next, i);
            while (from + 1 < static_cast<int>(rows.size()) && key(rows, from) != wanted) {
                ++from;
            }
            beginMoveRows({}, from, from, {}, i);
            std::rotate(rows.begin() + i, rows.begin() + from, rows.begin() + from + 1);
            endMoveRows();
            update(i, rows[i], std::move(next[i]));
            ++i;
        }
    }
};

// Rows of one record type of rows.h (its VOZOR_ROLES table), matched by `id`,
// or by place for a record without one.
template <typename Row>
class RowListModel final : public ListModelBase {
public:
    using ListModelBase::ListModelBase;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        Q_ASSERT(
            checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        return rows_[static_cast<std::size_t>(index.row())].role_value(role);
    }

    QHash<int, QByteArray> roleNames() const override { return Row::role_names(); }

    const std::vector<Row>& rows() const { return rows_; }

    void set_rows(std::vector<Row> rows) {
        replace_keyed(
            rows_, std::move(rows),
            [](const std::vector<Row>& list, int i) {
                if constexpr (requires { list[0].id; }) {
                    return list[static_cast<std::size_t>(i)].id;
                } else {
                    return i;
                }
            },
            [this](int i, Row& row, Row&& next) {
                if (row == next) {
                    return;
                }
                const auto roles = changed_roles(row, next);
                row = std::move(next);
                emit dataChanged(index(i), index(i), roles);
            });
    }

private:
    std::vector<Row> rows_;
};

// Plain texts (drop-down choices), matched by value. The text is the display
// role, so QML delegates read it as `display` or `modelData`.
class StringListModel final : public ListModelBase {
    Q_OBJECT

public:
    using ListModelBase::ListModelBase;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        Q_ASSERT(
            checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
        if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
            return {};
        }
        return items_.at(index.row());
    }

    QHash<int, QByteArray> roleNames() const override { return {{Qt::DisplayRole, "display"}}; }

    const QStringList& items() const { return items_; }

    void set_items(QStringList items) {
        replace_keyed(
            items_, std::move(items), [](const QStringList& list, int i) { return list.at(i); },
            [](int, QString&, QString&&) {});
    }

private:
    QStringList items_;
};

}  // namespace vozor
