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
    // `key(row, i)` is the key of the row at place i. When either list repeats
    // a key the model resets instead.
    //
    // While the views hear of a change, `rows` may hold a gap of unused
    // entries (moved from), so that each row moves once however many runs
    // change: rowCount() and data() read through row_place().
    template <typename Rows, typename Key, typename Update>
    void replace_keyed(Rows& rows, Rows next, Key key, Update update) {
        const auto old_count = rows.size();
        apply_keyed(rows, std::move(next), key, update);
        if (rows.size() != old_count) {
            emit count_changed();
        }
    }

    // The entry of `rows` that holds row `row`, and the rows there are.
    int row_place(int row) const { return row < gap_at_ ? row : row + gap_size_; }
    int rows_in(std::size_t entries) const { return static_cast<int>(entries) - gap_size_; }

private:
    template <typename Rows, typename Key, typename Update>
    void apply_keyed(Rows& rows, Rows next, Key key, Update update) {
        const auto n = static_cast<int>(next.size());
        const auto key_at = [&](int row) { return key(rows[row_place(row)], row); };
        if (static_cast<int>(rows.size()) == n) {
            bool same_keys = true;
            for (int i = 0; i < n && same_keys; ++i) {
                same_keys = key(rows[i], i) == key(next[i], i);
            }
            if (same_keys) {
                for (int i = 0; i < n; ++i) {
                    update(i, rows[i], std::move(next[i]));
                }
                return;
            }
        }

        using K = std::decay_t<decltype(key(next[0], 0))>;
        QSet<K> next_keys;
        next_keys.reserve(n);
        for (int i = 0; i < n; ++i) {
            next_keys.insert(key(next[i], i));
        }
        QSet<K> kept;
        kept.reserve(static_cast<int>(rows.size()));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            kept.insert(key(rows[i], i));
        }
        if (next_keys.size() != n || kept.size() != static_cast<int>(rows.size())) {
            beginResetModel();
            rows = std::move(next);
            endResetModel();
            return;
        }

        // Removals, last run first. The rows between a run and the gap slide
        // to the gap's end, and the gap takes the run's place.
        gap_at_ = static_cast<int>(rows.size());
        gap_size_ = 0;
        for (int last = gap_at_ - 1; last >= 0; --last) {
            if (next_keys.contains(key_at(last))) {
                continue;
            }
            int first = last;
            while (first > 0 && !next_keys.contains(key_at(first - 1))) {
                --first;
            }
            beginRemoveRows({}, first, last);
            for (int i = first; i <= last; ++i) {
                kept.remove(key_at(i));
            }
            if (gap_size_ > 0) {
                std::move_backward(rows.begin() + last + 1, rows.begin() + gap_at_,
                                   rows.begin() + gap_at_ + gap_size_);
            }
            gap_size_ += last - first + 1;
            gap_at_ = first;
            endRemoveRows();
            last = first;
        }
        rows.erase(rows.begin() + gap_at_, rows.begin() + gap_at_ + gap_size_);
        gap_at_ = 0;
        gap_size_ = 0;

        // Inserts and moves, first place first. The kept rows go behind a gap
        // as large as the rows to come, which fill it from the front.
        const auto kept_count = static_cast<int>(rows.size());
        if (n > kept_count) {
            rows.resize(n);
            std::move_backward(rows.begin(), rows.begin() + kept_count, rows.end());
            gap_size_ = n - kept_count;
        }
        for (int i = 0; i < n;) {
            const int count = rows_in(rows.size());
            if (i < count && key_at(i) == key(next[i], i)) {
                take_into_gap(rows, i, row_place(i));
                update(i, rows[i], std::move(next[i]));
                ++i;
                continue;
            }
            if (!kept.contains(key(next[i], i))) {
                int end = i + 1;
                while (end < n && !kept.contains(key(next[end], end))) {
                    ++end;
                }
                beginInsertRows({}, i, end - 1);
                std::move(next.begin() + i, next.begin() + end, rows.begin() + i);
                gap_at_ = end;
                gap_size_ -= end - i;
                endInsertRows();
                i = end;
                continue;
            }
            int from = i + 1;
            const auto wanted = key(next[i], i);
            while (from + 1 < count && key_at(from) != wanted) {
                ++from;
            }
            beginMoveRows({}, from, from, {}, i);
            // The rows from i on shift one place down behind the gap.
            auto moving = std::move(rows[row_place(from)]);
            std::move_backward(rows.begin() + row_place(i), rows.begin() + row_place(from),
                               rows.begin() + row_place(from) + 1);
            rows[i] = std::move(moving);
            gap_at_ = i + 1;
            endMoveRows();
            update(i, rows[i], std::move(next[i]));
            ++i;
        }
        gap_at_ = 0;
        gap_size_ = 0;
    }

    // Row `row`, at entry `entry` behind the gap, moves to the gap's front.
    template <typename Rows>
    void take_into_gap(Rows& rows, int row, int entry) {
        if (entry != row) {
            rows[row] = std::move(rows[entry]);
        }
        gap_at_ = row + 1;
    }

    int gap_at_ = 0;    // the first unused entry of the rows
    int gap_size_ = 0;  // how many unused entries follow it
};

// Rows of one record type of row_types.h (its VOZOR_ROLES table), matched by `id`,
// or by place for a record without one.
template <typename Row>
class RowListModel final : public ListModelBase {
public:
    using ListModelBase::ListModelBase;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_in(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        Q_ASSERT(
            checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        return rows_[static_cast<std::size_t>(row_place(index.row()))].role_value(role);
    }

    QHash<int, QByteArray> roleNames() const override { return Row::role_names(); }

    // Whole between refreshes.
    const std::vector<Row>& rows() const { return rows_; }

    void set_rows(std::vector<Row> rows) {
        replace_keyed(
            rows_, std::move(rows),
            [](const Row& row, int i) {
                if constexpr (requires { row.id; }) {
                    return row.id;
                } else {
                    return i;
                }
            },
            [this](int i, Row& row, Row&& next) { update_row(i, row, std::move(next)); });
        give_back_room();
    }

    // The rows of another source (another ticket's comments): they take the
    // shown rows' places, so the views keep their row items and hear of the
    // changed roles; rows past the shorter list are inserted or removed.
    void set_rows_in_place(std::vector<Row> rows) {
        replace_keyed(
            rows_, std::move(rows), [](const Row&, int i) { return i; },
            [this](int i, Row& row, Row&& next) { update_row(i, row, std::move(next)); });
        give_back_room();
    }

private:
    void update_row(int i, Row& row, Row&& next) {
        if (row == next) {
            return;
        }
        const auto roles = changed_roles(row, next);
        row = std::move(next);
        emit dataChanged(index(i), index(i), roles);
    }

    // A list that shrank a lot gives its room back.
    void give_back_room() {
        if (rows_.capacity() > 2 * rows_.size() + 64) {
            rows_.shrink_to_fit();
        }
    }

    std::vector<Row> rows_;
};

// Plain texts (drop-down choices), matched by value. The text is the display
// role, so QML delegates read it as `display` or `modelData`.
class StringListModel final : public ListModelBase {
    Q_OBJECT

public:
    using ListModelBase::ListModelBase;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_in(static_cast<std::size_t>(items_.size()));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        Q_ASSERT(
            checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
        if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
            return {};
        }
        return items_.at(row_place(index.row()));
    }

    QHash<int, QByteArray> roleNames() const override { return {{Qt::DisplayRole, "display"}}; }

    // Whole between refreshes.
    const QStringList& items() const { return items_; }

    void set_items(QStringList items) {
        replace_keyed(
            items_, std::move(items), [](const QString& item, int) { return item; },
            [](int, QString&, QString&&) {});
    }

private:
    QStringList items_;
};

}  // namespace vozor
