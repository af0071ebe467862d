#pragma once

// List models of the window. The logic never edits a model row by row: it
// hands over the complete list, which replaces the old one with one reset.
// UI thread only.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QStringList>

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
};

// Rows of one record type of rows.h; the record supplies role_names() and
// role_value(role).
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
        const auto old_count = rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        if (rows_.size() != old_count) {
            emit count_changed();
        }
    }

private:
    std::vector<Row> rows_;
};

// Plain texts (drop-down choices). The text is the display role, so QML
// delegates read it as `display` or `modelData`.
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
        const auto old_count = items_.size();
        beginResetModel();
        items_ = std::move(items);
        endResetModel();
        if (items_.size() != old_count) {
            emit count_changed();
        }
    }

private:
    QStringList items_;
};

}  // namespace vozor
