/*
 * Drives the list editor's model through its public calls: a test opens a list or a map, edits,
 * moves, selects or deletes rows, then reads back the result and the changed flag. Edits and
 * selection address an entry by id, while moves take row numbers, so rows with equal text stay
 * distinct. A model tester stays attached throughout and watches the same changes.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/logic/list_edit_model.h"

using namespace varnel::ui;

namespace {

class ListEditModelTest : public ::testing::Test {
protected:
    ListEditModel model;
    // Declared after the model so that it is built on a finished one and destroyed before it.
    // Fatal mode aborts the program at the first inconsistency in rows or signals, so a run can
    // stop here without a failed expectation.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    QStringList texts() const { return model.resultList(); }
    // Looks the id up at the moment of the call. After a move the same row can give another id, so
    // a test that follows an entry has to store its id first.
    qint64 id(int row) const { return model.idAt(row); }
};

TEST_F(ListEditModelTest, AddEditAndUniqueness) {
    model.openList({});
    EXPECT_EQ(model.count(), 0);
    EXPECT_FALSE(model.changed());
    model.add("a.example");
    model.add("b.example");
    EXPECT_TRUE(model.changed());
    EXPECT_FALSE(model.isUnique("a.example")); // adding a duplicate is refused
    EXPECT_TRUE(model.isUnique("c.example"));
    EXPECT_TRUE(model.isUnique("a.example", id(0))); // editing an entry without changing it
    EXPECT_FALSE(model.isUnique("b.example", id(0)));
    ASSERT_TRUE(model.edit(id(1), "c.example"));
    EXPECT_EQ(texts(), (QStringList{"a.example", "c.example"}));
    EXPECT_EQ(model.data(model.index(1), ListEditModel::IsLastRole).toBool(), true);
    EXPECT_FALSE(model.edit(987654, "x"));
}

TEST_F(ListEditModelTest, ReorderDownAndBackHidesReset) {
    model.openList({"a", "b", "c"});
    QSignalSpy changed(&model, &ListEditModel::changedChanged);
    model.reorder(0, 2); // as a reorderable list reports: before the removal, so it lands at 1
    EXPECT_EQ(texts(), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(model.changed());
    // Moving up, the removal does not shift the target, so the entry lands at 0 as given.
    model.reorder(1, 0);
    EXPECT_EQ(texts(), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(model.changed());
    // One signal for leaving the opening order and one for coming back to it.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(model.data(model.index(0), ListEditModel::IsFirstRole).toBool());
}

TEST_F(ListEditModelTest, DuplicatesInTheOpeningListReorderAsDistinctRows) {
    model.openList({"x", "y", "x"});
    const qint64 first = id(0), last = id(2);
    EXPECT_NE(first, last);
    // Unlike reorder, move takes the row where the entry ends up.
    model.move(2, 0);
    EXPECT_EQ(model.idAt(0), last);
    EXPECT_EQ(model.idAt(1), first);
    EXPECT_EQ(texts(), (QStringList{"x", "x", "y"}));
    EXPECT_TRUE(model.changed()); // compared text by text: x, x, y differs from x, y, x
    // By id, the rows go from last, first, y to first, last, y, and then to first, y, last, which
    // is the opening order.
    model.move(0, 1);
    model.move(1, 2);
    EXPECT_EQ(texts(), (QStringList{"x", "y", "x"}));
    EXPECT_FALSE(model.changed());
    // Editing the second "x" changes that row, not the first equal one.
    model.edit(model.idAt(2), "z");
    EXPECT_EQ(texts(), (QStringList{"x", "y", "z"}));
}

TEST_F(ListEditModelTest, SelectionSelectAllDeleteAndReset) {
    model.openList({"a", "b", "c"});
    model.toggleSelected(id(1));
    EXPECT_TRUE(model.selecting());
    EXPECT_TRUE(model.isSelected(id(1)));
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 3);
    model.selectAll(); // everything was selected: the selection empties
    EXPECT_FALSE(model.selecting());
    model.toggleSelected(id(0));
    model.toggleSelected(id(2));
    model.deleteSelected();
    EXPECT_EQ(texts(), QStringList{"b"});
    EXPECT_FALSE(model.selecting());
    EXPECT_TRUE(model.changed());
    model.reset();
    EXPECT_EQ(texts(), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(model.changed());
}

TEST_F(ListEditModelTest, MapEntriesCountAsChangedWhenEditedEvenWithSameText) {
    model.setMapMode(true);
    // An entry can come as a map with "key" and "value" or as a list of the two; one of each is
    // opened here.
    model.openMap(QVariantList{QVariantMap{{"key", "10"}, {"value", "x"}}, QVariantList{"a", "y"}});
    EXPECT_EQ(model.keyAt(1), "a");
    EXPECT_FALSE(model.isUnique("a"));
    EXPECT_TRUE(model.isUnique("a", id(1)));
    model.edit(id(1), "a", "y");
    EXPECT_TRUE(model.changed()); // a new entry, although key and value are as before
    model.reset();
    model.add("k", "v");
    EXPECT_TRUE(model.changed());
    model.toggleSelected(id(2));
    model.deleteSelected();
    EXPECT_FALSE(model.changed()); // adding and deleting again restores the opening entries
    // The result keeps page order, numeric-looking keys included.
    model.move(1, 0);
    // The result is a list with one map per entry. A single QVariantMap holding them all would
    // sort "10" before "a" and lose the page order.
    const QVariantList result = model.resultEntries();
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0].toMap().value("key").toString(), "a");
    EXPECT_EQ(result[1].toMap().value("key").toString(), "10");
    EXPECT_EQ(result[1].toMap().value("value").toString(), "x");
}

TEST_F(ListEditModelTest, MapSelectionIsByKey) {
    model.setMapMode(true);
    model.openMap(QVariantList{QVariantList{"h1", "1.1.1.1"}, QVariantList{"h2", "2.2.2.2"}});
    model.toggleSelected(id(0));
    EXPECT_TRUE(model.data(model.index(0), ListEditModel::SelectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), ListEditModel::SelectedRole).toBool());
    model.deleteSelected();
    EXPECT_EQ(model.keyAt(0), "h2");
    EXPECT_EQ(model.valueAt(0), "2.2.2.2");
}

} // namespace
