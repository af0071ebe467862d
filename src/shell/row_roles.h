#pragma once

// The role table of a row record: VOZOR_ROLES(Row, field, ...) names the
// fields that QML sees, in role order from Qt::UserRole + 1. Role names,
// role values and the roles that differ between two rows all come from it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

#include <cstddef>
#include <tuple>
#include <utility>

namespace vozor {

template <typename Row, typename T>
struct RowRole {
    const char* name;
    T Row::*member;
};

// Calls f(role, entry) for each entry of Row's table.
template <typename Row, typename F>
void for_each_role(F&& f) {
    std::apply(
        [&](const auto&... entries) {
            int role = Qt::UserRole;
            (f(++role, entries), ...);
        },
        Row::roles());
}

template <typename Row>
QHash<int, QByteArray> row_role_names() {
    QHash<int, QByteArray> names;
    for_each_role<Row>([&](int role, const auto& entry) { names.insert(role, entry.name); });
    return names;
}

template <typename Row>
QVariant row_role_value(const Row& row, int role) {
    QVariant value;
    for_each_role<Row>([&](int r, const auto& entry) {
        if (r == role) {
            value = QVariant::fromValue(row.*entry.member);
        }
    });
    return value;
}

// The roles whose values differ between a and b.
template <typename Row>
QList<int> changed_roles(const Row& a, const Row& b) {
    QList<int> roles;
    for_each_role<Row>([&](int role, const auto& entry) {
        if (!(a.*entry.member == b.*entry.member)) {
            roles.push_back(role);
        }
    });
    return roles;
}

}  // namespace vozor

#define VOZOR_ROLE_ENTRY_(Row, field) \
    ::vozor::RowRole {                \
#field, &Row::field           \
    }
#define VOZOR_ROLES_1_(R, a) VOZOR_ROLE_ENTRY_(R, a)
#define VOZOR_ROLES_2_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_1_(R, __VA_ARGS__)
#define VOZOR_ROLES_3_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_2_(R, __VA_ARGS__)
#define VOZOR_ROLES_4_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_3_(R, __VA_ARGS__)
#define VOZOR_ROLES_5_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_4_(R, __VA_ARGS__)
#define VOZOR_ROLES_6_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_5_(R, __VA_ARGS__)
#define VOZOR_ROLES_7_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_6_(R, __VA_ARGS__)
#define VOZOR_ROLES_8_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_7_(R, __VA_ARGS__)
#define VOZOR_ROLES_9_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_8_(R, __VA_ARGS__)
#define VOZOR_ROLES_10_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_9_(R, __VA_ARGS__)
#define VOZOR_ROLES_11_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_10_(R, __VA_ARGS__)
#define VOZOR_ROLES_12_(R, a, ...) VOZOR_ROLE_ENTRY_(R, a), VOZOR_ROLES_11_(R, __VA_ARGS__)
#define VOZOR_ROLES_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, name, ...) name
#define VOZOR_ROLES_LIST_(R, ...)                                                     \
    VOZOR_ROLES_PICK_(__VA_ARGS__, VOZOR_ROLES_12_, VOZOR_ROLES_11_, VOZOR_ROLES_10_, \
                      VOZOR_ROLES_9_, VOZOR_ROLES_8_, VOZOR_ROLES_7_, VOZOR_ROLES_6_, \
                      VOZOR_ROLES_5_, VOZOR_ROLES_4_, VOZOR_ROLES_3_, VOZOR_ROLES_2_, \
                      VOZOR_ROLES_1_)                                                 \
    (R, __VA_ARGS__)

// Inside a row record: its role table (up to 12 fields) and the role_names()
// and role_value(role) that the list model serves.
#define VOZOR_ROLES(Row, ...)                                   \
    static constexpr auto roles() {                             \
        return std::tuple{VOZOR_ROLES_LIST_(Row, __VA_ARGS__)}; \
    }                                                           \
    static QHash<int, QByteArray> role_names() {                \
        return ::vozor::row_role_names<Row>();                  \
    }                                                           \
    QVariant role_value(int role) const {                       \
        return ::vozor::row_role_value(*this, role);            \
    }
