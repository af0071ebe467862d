// The keyed list models: what a refresh tells the views, and where a ListView
// stays after it.

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "shell/list_models.h"
#include "shell/row_types.h"

namespace vozor {
namespace {

// Every signal a model sends, in a form a test can compare.
struct Signals {
    // The spies count from construction, so a test fills the model first and builds this
    // afterwards to see just the refresh. count_changed is named as text because
    // QAbstractItemModel does not declare it; the string form looks it up in the object's own
    // class at run time.
    explicit Signals(QAbstractItemModel& model)
        : removed(&model, &QAbstractItemModel::rowsRemoved),
          inserted(&model, &QAbstractItemModel::rowsInserted),
          moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset),
          count(&model, SIGNAL(count_changed())) {}

    // count stays out of the sum: a change of length sends count_changed beside the row signal, so
    // one insertion totals 1 here while count also holds 1.
    int total() const {
        return static_cast<int>(removed.count() + inserted.count() + moved.count() +
                                changed.count() + reset.count());
    }

    QSignalSpy removed, inserted, moved, changed, reset, count;
};

TicketRowData ticket(qint64 id, const char* subject = "Тема") {
    return {.subject = QString::fromUtf8(subject), .id = id};
}

std::vector<TicketRowData> tickets(std::initializer_list<qint64> ids) {
    std::vector<TicketRowData> rows;
    for (const qint64 id : ids) {
        rows.push_back(ticket(id));
    }
    return rows;
}

TEST(KeyedRows, EachRefreshSendsOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::vector<TicketRowData> before, after;
        int removed, inserted, moved, changed, reset;
    };
    // The numbers count signals, not rows, in the order removed, inserted, moved, changed, reset.
    // Two neighbours added between 1 and 4 make one insertion, while taking 1 and 3 out of 1, 2,
    // 3, 4 makes two removals because 2 stands between them. Bringing 3 to the top is one move,
    // not a shift of 1 and 2. A repeated id gives up on matching and resets.
    const Case cases[] = {
        {"identical", tickets({1, 2, 3}), tickets({1, 2, 3}), 0, 0, 0, 0, 0},
        {"both empty", {}, {}, 0, 0, 0, 0, 0},
        {"first fill", {}, tickets({1, 2, 3}), 0, 1, 0, 0, 0},
        {"cleared", tickets({1, 2, 3}), {}, 1, 0, 0, 0, 0},
        {"top removed", tickets({1, 2, 3}), tickets({2, 3}), 1, 0, 0, 0, 0},
        {"two apart removed", tickets({1, 2, 3, 4}), tickets({2, 4}), 2, 0, 0, 0, 0},
        {"new on top", tickets({2, 3}), tickets({1, 2, 3}), 0, 1, 0, 0, 0},
        {"two new in the middle", tickets({1, 4}), tickets({1, 2, 3, 4}), 0, 1, 0, 0, 0},
        {"last to top", tickets({1, 2, 3}), tickets({3, 1, 2}), 0, 0, 1, 0, 0},
        {"all replaced", tickets({1, 2}), tickets({3, 4}), 1, 1, 0, 0, 0},
        {"moved and changed",
         tickets({1, 2, 3}),
         {ticket(3, "Другая"), ticket(1), ticket(2)},
         0,
         0,
         1,
         1,
         0},
        {"repeated id resets", tickets({1, 2}), tickets({1, 1, 2}), 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowListModel<TicketRowData> model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.set_rows(c.before);
        Signals seen(model);
        model.set_rows(c.after);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_EQ(seen.removed.count(), c.removed);
        EXPECT_EQ(seen.inserted.count(), c.inserted);
        EXPECT_EQ(seen.moved.count(), c.moved);
        EXPECT_EQ(seen.changed.count(), c.changed);
        EXPECT_EQ(seen.reset.count(), c.reset);
        // The count is told by its net change: replacing 1, 2 by 3, 4 removes and inserts rows,
        // yet the length is 2 before and after and nothing is sent.
        EXPECT_EQ(seen.count.count(), c.before.size() == c.after.size() ? 0 : 1);
    }
}

TEST(KeyedRows, AChangedRowNamesOnlyItsChangedRoles) {
    RowListModel<TicketRowData> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set_rows(tickets({1, 2, 3}));
    Signals seen(model);
    auto rows = tickets({1, 2, 3});
    rows[1].status = QStringLiteral("Закрыта");
    rows[1].has_unread = true;
    model.set_rows(rows);
    ASSERT_EQ(seen.total(), 1);
    ASSERT_EQ(seen.changed.count(), 1);
    const auto args = seen.changed.first();
    EXPECT_EQ(args[0].toModelIndex().row(), 1);
    EXPECT_EQ(args[1].toModelIndex().row(), 1);
    const auto names = model.roleNames();
    QList<QByteArray> changed;
    for (const int role : args[2].value<QList<int>>()) {
        changed.push_back(names.value(role));
    }
    EXPECT_EQ(changed, (QList<QByteArray>{"status", "has_unread"}));
    EXPECT_EQ(model.data(model.index(1), names.key("status")).toString(),
              QStringLiteral("Закрыта"));
}

// Lists of random ids, orders and texts: the model always ends up holding the
// new list, with signals the tester accepts.
TEST(KeyedRows, AnyRefreshEndsWithTheNewList) {
    std::mt19937 random(7);
    RowListModel<TicketRowData> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int round = 0; round < 300; ++round) {
        std::vector<qint64> ids(12);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ids[i] = static_cast<qint64>(i);
        }
        std::shuffle(ids.begin(), ids.end(), random);
        // Cutting a shuffled list to between 0 and 12 entries keeps the ids distinct, so no round
        // takes the reset of a repeated id.
        ids.resize(random() % 13);
        std::vector<TicketRowData> rows;
        for (const qint64 id : ids) {
            // About a quarter of the rows carry the other subject, so an id that stays can move
            // and have changed data in the same refresh.
            rows.push_back(ticket(id, random() % 4 == 0 ? "Изменена" : "Тема"));
        }
        model.set_rows(rows);
        ASSERT_EQ(model.rows(), rows) << "round " << round;
    }
}

// What a view holds that follows the signals, reading a row's id and
// subject when it is told of the row.
struct Follower {
    // Starts with nothing shown and does not read rows already present, so it must be attached to
    // an empty model. The slots capture this while their context is the model, so the follower has
    // to live as long as signals are sent.
    explicit Follower(RowListModel<TicketRowData>& m) : model(m) {
        const auto read = [this](int row) {
            const QModelIndex index = model.index(row);
            return std::pair(model.data(index, id_role).toLongLong(),
                             model.data(index, subject_role).toString());
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, read](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 shown.insert(shown.begin() + row, read(row));
                             }
                             check();
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             // last is the final removed row itself, and erase wants one past it.
                             shown.erase(shown.begin() + first, shown.begin() + last + 1);
                             check();
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             // The target counts places before the move. Taking row 0 of a, b, c
                             // to 3 first erases a, then inserts it at 3 - 1 = 2, giving b, c, a;
                             // a move upwards, such as 2 to 0, needs no correction. The end of the
                             // moved run is not read, so this mirrors moves of one row.
                             const auto row = shown[static_cast<std::size_t>(from)];
                             shown.erase(shown.begin() + from);
                             shown.insert(shown.begin() + (to > from ? to - 1 : to), row);
                             check();
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, read](const QModelIndex& first, const QModelIndex& last) {
                             for (int row = first.row(); row <= last.row(); ++row) {
                                 shown[static_cast<std::size_t>(row)] = read(row);
                             }
                             check();
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this, read] {
            shown.clear();
            for (int row = 0; row < model.rowCount(); ++row) {
                shown.push_back(read(row));
            }
        });
    }

    // After every signal the model reads, row by row, as the view holds it.
    void check() {
        // Ids alone are compared here; the subjects are checked at the end of each round, through
        // shown. The length comes first so that the loop cannot read past shown.
        ASSERT_EQ(model.rowCount(), static_cast<int>(shown.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            ASSERT_EQ(model.data(index, id_role).toLongLong(),
                      shown[static_cast<std::size_t>(row)].first)
                << "row " << row;
        }
    }

    // Declared first because the two roles below are looked up in it while the members are
    // initialised.
    RowListModel<TicketRowData>& model;
    const int id_role = model.roleNames().key("id");
    const int subject_role = model.roleNames().key("subject");
    std::vector<std::pair<qint64, QString>> shown;
};

// Large refreshes with many runs removed, inserted and moved at once: a view
// that follows the signals reads the right rows at every step and ends with
// the new list.
TEST(KeyedRows, AViewFollowingTheSignalsSeesEveryStep) {
    std::mt19937 random(11);
    RowListModel<TicketRowData> model;
    Follower view(model);
    for (int round = 0; round < 200; ++round) {
        std::vector<qint64> ids(60);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ids[i] = static_cast<qint64>(i);
        }
        // One round in four shuffles. The others keep ascending ids, so going between two of those
        // calls for runs removed and inserted but no move, while a round next to a shuffled one
        // can have rows to move.
        if (round % 4 == 0) {
            std::shuffle(ids.begin(), ids.end(), random);
        }
        std::erase_if(ids, [&](qint64) { return random() % 3 == 0; });
        std::vector<TicketRowData> rows;
        for (const qint64 id : ids) {
            rows.push_back(ticket(id, random() % 5 == 0 ? "Изменена" : "Тема"));
        }
        model.set_rows(rows);
        ASSERT_EQ(model.rows(), rows) << "round " << round;
        std::vector<std::pair<qint64, QString>> expected;
        for (const TicketRowData& row : rows) {
            expected.emplace_back(row.id, row.subject);
        }
        ASSERT_EQ(view.shown, expected) << "round " << round;
    }
}

// Rows of another source take the shown rows' places whatever their ids:
// only changed rows are told of, and the surplus goes or comes at the end.
TEST(KeyedRows, RowsOfAnotherSourceTakeTheShownPlaces) {
    struct Case {
        const char* name;
        std::vector<TicketRowData> after;
        int removed, inserted, changed;
    };
    // Rows are compared with the one at the same place, with one signal for each that differs.
    // With 1, 8, 9 over 1, 2, 3 the first is equal and two changes follow. Four rows over three
    // make three changes and one insertion at the end; a single row makes one change and one
    // removal covering the last two.
    const Case cases[] = {
        {"same length", tickets({4, 5, 6}), 0, 0, 3},
        {"one row equal", {ticket(1), ticket(8), ticket(9)}, 0, 0, 2},
        {"longer", tickets({4, 5, 6, 7}), 0, 1, 3},
        {"shorter", tickets({4}), 1, 0, 1},
        {"empty", {}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowListModel<TicketRowData> model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.set_rows(tickets({1, 2, 3}));
        Signals seen(model);
        model.set_rows_in_place(c.after);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_EQ(seen.removed.count(), c.removed);
        EXPECT_EQ(seen.inserted.count(), c.inserted);
        EXPECT_EQ(seen.moved.count(), 0);
        EXPECT_EQ(seen.changed.count(), c.changed);
        EXPECT_EQ(seen.reset.count(), 0);
    }
}

TEST(KeyedRows, RowsWithoutAnIdAreMatchedByPlace) {
    RowListModel<CalendarDayData> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // All 42 days start out equal, which would count as repeated ids if the rows were keyed;
    // matched by place they cause no reset.
    std::vector<CalendarDayData> month(42, CalendarDayData{.label = QStringLiteral("1")});
    model.set_rows(month);
    Signals seen(model);
    month[5].selected = true;
    model.set_rows(month);
    EXPECT_EQ(seen.total(), 1);
    EXPECT_EQ(seen.changed.count(), 1);
    month.resize(35);
    model.set_rows(month);
    EXPECT_EQ(seen.removed.count(), 1);
    EXPECT_EQ(model.rows(), month);
}

TEST(KeyedRows, TextsAreMatchedByValue) {
    StringListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set_items({QStringLiteral("Сеть"), QStringLiteral("Почта")});
    Signals seen(model);
    model.set_items({QStringLiteral("Сеть"), QStringLiteral("Почта")});
    EXPECT_EQ(seen.total(), 0);
    // The text is its own key: the new one slips in between two that stay, so one insertion is
    // sent and the last row is not rewritten.
    model.set_items({QStringLiteral("Сеть"), QStringLiteral("Печать"), QStringLiteral("Почта")});
    EXPECT_EQ(seen.total(), 1);
    EXPECT_EQ(seen.inserted.count(), 1);
    EXPECT_EQ(model.items().at(1), QStringLiteral("Печать"));
    EXPECT_EQ(seen.count.count(), 1);
}

// ---- A ListView over a refreshed model ----

class ListViewPlace : public ::testing::Test {
protected:
    void SetUp() override {
        QQmlComponent component(&engine);
        // Rows are 20 high in a view of 100, so five fill it. topId looks one pixel below contentY
        // to land inside a row and not on an edge: at 1000 it asks for 1001, which is row index
        // 50, id 51. It gives -1 where no row lies.
        component.setData(R"(
            import QtQuick
            ListView {
                width: 200; height: 100
                delegate: Item {
                    required property var model
                    property var rowId: model.id
                    width: 200; height: 20
                }
                function topId(): var {
                    const item = itemAt(10, contentY + 1)
                    return item ? item.rowId : -1
                }
            })",
                          QUrl());
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))}})));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setParentItem(window.contentItem());
        std::vector<TicketRowData> rows;
        for (qint64 id = 1; id <= 100; ++id) {
            rows.push_back(ticket(id));
        }
        model.set_rows(rows);
        layout();
    }

    // ListView puts off its layout until the next polish, and no event loop runs here, so a change
    // of rows or contentY is followed by this before anything is read.
    void layout() { QMetaObject::invokeMethod(view.get(), "forceLayout"); }
    qint64 top_id() {
        QVariant id;
        QMetaObject::invokeMethod(view.get(), "topId", Q_RETURN_ARG(QVariant, id));
        return id.toLongLong();
    }
    qreal y(const char* name) { return view->property(name).toReal(); }

    // Members are destroyed in reverse order, so the view goes before the engine, window and model
    // it uses.
    RowListModel<TicketRowData> model;
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(ListViewPlace, ARowRemovedAboveKeepsTheRowsInView) {
    view->setProperty("contentY", 1000);  // row 51 at the top
    layout();
    ASSERT_EQ(top_id(), 51);
    auto rows = model.rows();
    // Row 1 lies far above the visible part. Staying on id 51 means the view made up for the 20
    // pixels lost; one that kept its plain offset would show 52.
    rows.erase(rows.begin());
    model.set_rows(rows);
    layout();
    EXPECT_EQ(top_id(), 51);
}

TEST_F(ListViewPlace, AShrinkBringsThePlaceBackIntoRange) {
    view->setProperty("contentY", 1900);  // the end of the list
    layout();
    model.set_rows(tickets({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    layout();
    // ListView may shift originY instead of moving the rows, so the range is measured from it. Ten
    // rows are 200 high and the view 100, so contentY may lie up to 100 below the top; max covers
    // content shorter than the view.
    const qreal top = y("originY");
    const qreal bottom = top + std::max<qreal>(0, y("contentHeight") - y("height"));
    EXPECT_GE(y("contentY"), top);
    EXPECT_LE(y("contentY"), bottom);
    EXPECT_NE(top_id(), -1);  // rows in view, not empty space
}

}  // namespace
}  // namespace vozor
