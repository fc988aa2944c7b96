// The report list with in-place editors: which editor a click opens, Enter and Escape, the
// list's handling of the result, widths that open nothing, and growing edit boxes.
#include "WidgetTestSupport.h"

#include "shell/widgets/CEditListCtrl.h"
#include "shell/widgets/CInPlaceEdit.h"
#include "shell/widgets/CInPlaceList.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace {

using widgets_test::App;

// A list of parts groups: the name column is edited in place, the kind column offers a list;
// column 2 is claimed by both (the edit box wins); every result is recorded.
class PartsList : public CEditListCtrl {
public:
    using CEditListCtrl::CEditListCtrl;
    bool IsEditColumn(int column) const override { return column == 0 || column == 2; }
    bool IsListColumn(int column) const override { return column == 1 || column == 2; }
    void GetComboList(QStringList& strings, int, int) override {
        strings << QStringLiteral("Trim") << QStringLiteral("Seal") << QStringLiteral("Panel");
    }
    void OnEndLabelEdit(const EndLabelEdit& info) override {
        results.push_back(info);
        CEditListCtrl::OnEndLabelEdit(info);
    }
    std::vector<EndLabelEdit> results;
};

class EditList : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        auto* layout = new QVBoxLayout(&dialog_);
        list_ = new PartsList(&dialog_);
        layout->addWidget(list_);
        list_->InsertColumn(0, QStringLiteral("Name"), Qt::AlignLeft, 120);
        list_->InsertColumn(1, QStringLiteral("Kind"), Qt::AlignLeft, 80);
        list_->InsertColumn(2, QStringLiteral("Both"), Qt::AlignRight, 60);
        list_->InsertColumn(3, QStringLiteral("Id"), Qt::AlignLeft, 60);
        for (int row = 0; row < 40; ++row) {
            list_->InsertItem(row, QStringLiteral("Group %1").arg(row));
            list_->SetItemText(row, 1, QStringLiteral("Trim"));
            list_->SetItemText(row, 2, QString::number(row));
            list_->SetItemText(row, 3, QStringLiteral("#UP%1").arg(row, 2, 10, QChar('0')));
        }
        dialog_.resize(400, 260);
        dialog_.show();
        dialog_.activateWindow();
        widgets_test::Pump();
    }

    // A click at the middle of a cell, as the user makes it.
    void ClickCell(int row, int column) {
        const QRect cell = list_->visualRect(list_->model()->index(row, column));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        widgets_test::Pump();
    }

    widgets_test::WithApp app_;
    QDialog dialog_;
    PartsList* list_ = nullptr;
};

TEST_F(EditList, ClickOpensTheEditorOfTheColumn) {
    struct Case {
        int column;
        const char* editor;  // "edit", "list" or "none"
    };
    for (const Case& c : {Case{0, "edit"}, Case{1, "list"}, Case{2, "edit"}, Case{3, "none"}}) {
        ClickCell(1, c.column);
        QWidget* editor = list_->ActiveEditor();
        const std::string kind = qobject_cast<CInPlaceEdit*>(editor)   ? "edit"
                                 : qobject_cast<CInPlaceList*>(editor) ? "list"
                                                                       : "none";
        EXPECT_EQ(kind, c.editor) << "column " << c.column;
        list_->EndEditing();
        widgets_test::Pump();
    }
    EXPECT_EQ(list_->currentRow(), 1) << "a click on a plain column selects the row";
}

TEST_F(EditList, EnterStoresTheTextAndEscapeKeepsTheCell) {
    ClickCell(2, 0);
    auto* edit = qobject_cast<CInPlaceEdit*>(list_->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Group 2");
    EXPECT_EQ(edit->selectedText(), "Group 2") << "the whole text is selected";
    QTest::keyClicks(edit, QStringLiteral("Doors"));
    QTest::keyClick(edit, Qt::Key_Return);
    widgets_test::Pump();
    ASSERT_EQ(list_->results.size(), 1u);
    EXPECT_EQ(list_->results[0].row, 2);
    EXPECT_EQ(list_->results[0].column, 0);
    EXPECT_EQ(list_->results[0].controlId, 1000);
    EXPECT_EQ(list_->results[0].text.value_or("<null>"), "Doors");
    EXPECT_EQ(list_->GetItemText(2, 0), "Doors");
    EXPECT_EQ(list_->ActiveEditor(), nullptr);
    EXPECT_TRUE(dialog_.isVisible()) << "Enter does not reach the dialog";

    ClickCell(3, 0);
    edit = qobject_cast<CInPlaceEdit*>(list_->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("Roof"));
    QTest::keyClick(edit, Qt::Key_Escape);
    widgets_test::Pump();
    ASSERT_EQ(list_->results.size(), 2u);
    EXPECT_FALSE(list_->results[1].text.has_value()) << "a cancelled edit hands over no text";
    EXPECT_EQ(list_->GetItemText(3, 0), "Group 3");
    EXPECT_TRUE(dialog_.isVisible()) << "Escape does not close the dialog";
}

TEST_F(EditList, DeleteAndControlKeysStayInTheEditBox) {
    // The dialog around the list has shortcuts of its own on these keys.
    int dialogShortcuts = 0;
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_A),
                                    QKeySequence(Qt::CTRL | Qt::Key_Z)}) {
        auto* shortcut = new QShortcut(key, &dialog_);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++dialogShortcuts; });
    }
    ClickCell(2, 0);
    auto* edit = qobject_cast<CInPlaceEdit*>(list_->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "roup 2") << "Delete removes a character of the box";
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "Group 2") << "Ctrl+Z undoes in the box";
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), "Group 2");
    EXPECT_EQ(dialogShortcuts, 0) << "the dialog's shortcuts never saw the keys";
    list_->EndEditing();
}

TEST_F(EditList, ListOffersTheStringsAndStoresTheChoice) {
    ClickCell(4, 1);
    auto* combo = qobject_cast<CInPlaceList*>(list_->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Strings(), (QStringList{"Trim", "Seal", "Panel"}));
    EXPECT_EQ(combo->currentText(), "Trim") << "the cell's entry is selected";
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);
    widgets_test::Pump();
    EXPECT_EQ(list_->GetItemText(4, 1), "Panel");

    ClickCell(5, 1);
    combo = qobject_cast<CInPlaceList*>(list_->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Escape);
    widgets_test::Pump();
    EXPECT_EQ(list_->GetItemText(5, 1), "Trim");
    EXPECT_FALSE(list_->results.back().text.has_value());

    // A choice made in the drop-down part ends the edit with that entry.
    ClickCell(6, 1);
    combo = qobject_cast<CInPlaceList*>(list_->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    widgets_test::Pump();
    EXPECT_EQ(list_->ActiveEditor(), combo) << "opening the drop-down keeps the editor";
    const QRect seal = combo->view()->visualRect(combo->model()->index(1, 0));
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, Qt::NoModifier, seal.center());
    for (int i = 0; i < 20 && list_->ActiveEditor(); ++i) QTest::qWait(20);
    EXPECT_EQ(list_->ActiveEditor(), nullptr);
    EXPECT_EQ(list_->GetItemText(6, 1), "Seal");
}

TEST_F(EditList, NarrowColumnsAndHiddenRowsOpenNothing) {
    list_->setColumnWidth(0, 4);
    EXPECT_EQ(list_->EditSubLabel(0, 0), nullptr);
    list_->setColumnWidth(0, 5);
    EXPECT_NE(list_->EditSubLabel(0, 0), nullptr);
    list_->EndEditing();
    list_->setColumnWidth(1, 9);
    EXPECT_EQ(list_->ShowInPlaceList(0, 1, {"Trim"}), nullptr);
    list_->setColumnWidth(1, 10);
    EXPECT_NE(list_->ShowInPlaceList(0, 1, {"Trim"}), nullptr);
    list_->EndEditing();
    EXPECT_EQ(list_->EditSubLabel(40, 0), nullptr) << "no such row";
    EXPECT_EQ(list_->EditSubLabel(0, 4), nullptr) << "no such column";

    // A point below the last visible row hits no cell, even though rows lie there unscrolled.
    list_->setColumnWidth(0, 120);
    list_->setColumnWidth(1, 80);
    list_->scrollToTop();
    const int below = list_->viewport()->height() + 2 * list_->rowHeight(0);
    int column = -1;
    EXPECT_EQ(list_->HitTestEx(QPoint(10, below), &column), -1);
    EXPECT_EQ(list_->HitTestEx(QPoint(10, list_->rowHeight(0) / 2), &column), 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(list_->HitTestEx(QPoint(130, 2), &column), 0);
    EXPECT_EQ(column, 1);
}

TEST_F(EditList, EditingARowOutOfViewScrollsItInAndEditBoxGrowsToTheListEdge) {
    CInPlaceEdit* edit = list_->EditSubLabel(30, 0);
    ASSERT_NE(edit, nullptr);
    const QRect row = list_->visualRect(list_->model()->index(30, 0));
    EXPECT_TRUE(list_->viewport()->rect().contains(row)) << "the row was made visible";
    EXPECT_EQ(edit->geometry().left(), row.left() + 4);
    EXPECT_EQ(edit->width(), 120 - 3);

    const int start = edit->width();
    edit->setText(QStringLiteral("Front Door Trim"));
    EXPECT_GE(edit->width(), start);
    edit->setText(QString(200, QChar('W')));
    EXPECT_EQ(edit->geometry().right() + 1, list_->viewport()->width()) << "no further than the list";
    list_->EndEditing();

    // A column beyond the right edge is scrolled to the left edge before editing.
    list_->setColumnWidth(0, 500);
    CInPlaceEdit* far = list_->EditSubLabel(0, 3);
    ASSERT_NE(far, nullptr);
    EXPECT_GT(list_->horizontalScrollBar()->value(), 0);
    EXPECT_GE(far->geometry().left(), 0);
    EXPECT_LT(far->geometry().left(), list_->viewport()->width());
    widgets_test::Grab(dialog_, "editlist_far");
    list_->EndEditing();
}

TEST_F(EditList, ScrollingEndsAnOpenEditor) {
    ClickCell(0, 0);
    auto* edit = qobject_cast<CInPlaceEdit*>(list_->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Hood"));
    widgets_test::Grab(dialog_, "editlist_editing");
    list_->verticalScrollBar()->setValue(5);
    widgets_test::Pump();
    EXPECT_EQ(list_->ActiveEditor(), nullptr);
    EXPECT_EQ(list_->GetItemText(0, 0), "Hood");
}

TEST_F(EditList, LooksRightWithJapaneseEntries) {
    list_->SetItemText(0, 0, QStringLiteral("フロアパネル"));
    list_->SetItemText(1, 0, QStringLiteral("ルーフトリム"));
    CInPlaceList* combo = list_->ShowInPlaceList(1, 1, {QStringLiteral("トリム"), QStringLiteral("シール")});
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), -1) << "a cell text not offered selects nothing";
    EXPECT_FALSE(widgets_test::Grab(dialog_, "editlist_jpn").isNull());
    list_->EndEditing();
}

}  // namespace
