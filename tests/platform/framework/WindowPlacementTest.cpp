// Where windows and dialogs stand on the screen and how large they are: the
// rule on frames, then dialogs from the bundle's templates on the screen the
// test runs on (CTest runs this program again on 1600 x 1000 scaled twice).

#include "FrameworkFixture.h"

#include "platform/framework/Controls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>

#include <memory>
#include <vector>

namespace fwtest {
namespace {

using framework::kCascadeStep;

TEST(WindowPlacementRule, AFrameIsFittedIntoTheAvailableArea) {
    const QRect area(0, 20, 800, 480);
    struct Case {
        const char* what;
        QRect wanted;
        QSize minimum;
        QRect placed;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 300, 200}, {0, 0}, {100, 100, 300, 200}},
        {"past the right edge moves left", {700, 100, 300, 200}, {0, 0}, {500, 100, 300, 200}},
        {"above the area moves down", {100, -30, 300, 200}, {0, 0}, {100, 20, 300, 200}},
        {"past the bottom moves up", {100, 400, 300, 200}, {0, 0}, {100, 300, 300, 200}},
        {"larger than the area shrinks to it", {-100, -50, 1980, 1010}, {0, 0}, {0, 20, 800, 480}},
        {"its minimum kept: top-left on the screen", {300, 300, 1000, 600}, {900, 500}, {0, 20, 900, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framework::FitFrame(c.wanted, c.minimum, area), c.placed) << c.what;
}

TEST(WindowPlacementRule, AWindowOnTheSpotOfAnotherMovesOnUntilItsTitleShows) {
    const QRect area(0, 0, 800, 500);
    const QRect wanted(100, 50, 400, 300);
    // Nothing there: where it asked.
    EXPECT_EQ(framework::CascadeFrame(wanted, {100, 100}, {}, area), wanted);
    // A step on for each window on its way.
    const std::vector<QPoint> two = {{100, 50}, {100 + kCascadeStep, 50 + kCascadeStep}};
    EXPECT_EQ(framework::CascadeFrame(wanted, {100, 100}, two, area).topLeft(), QPoint(100, 50) + 2 * QPoint(kCascadeStep, kCascadeStep));
    // A window a few pixels off counts as on the spot; one a step away does not.
    EXPECT_NE(framework::CascadeFrame(wanted, {100, 100}, {{105, 60}}, area).topLeft(), wanted.topLeft());
    EXPECT_EQ(framework::CascadeFrame(wanted, {100, 100}, {{100 + kCascadeStep, 50}}, area), wanted);
    // A window as large as the area gives up the size a step takes.
    const QRect full = framework::CascadeFrame(area, {400, 300}, {{0, 0}}, area);
    EXPECT_EQ(full, QRect(kCascadeStep, kCascadeStep, 800 - kCascadeStep, 500 - kCascadeStep));
    // At its minimum it cannot move on: it stays where it fits.
    EXPECT_EQ(framework::CascadeFrame(area, area.size(), {{0, 0}}, area), area);
}

TEST(WindowPlacementRule, AWindowClearOfAnotherStandsBelowAboveOrBesideIt) {
    const QRect area(0, 0, 800, 500);
    const QRect box(0, 0, 300, 60);
    struct Case {
        const char* what;
        QRect keep;
        QPoint placed;
    };
    const Case cases[] = {
        {"below it", {200, 100, 400, 160}, {250, 260}},
        {"above it where the area ends below", {200, 330, 400, 160}, {250, 270}},
        {"right of it where neither has room", {100, 30, 300, 440}, {400, 220}},
        {"left of it", {450, 30, 300, 440}, {150, 220}},
    };
    for (const Case& c : cases) {
        const QRect placed = framework::FrameClearOf(box.translated(300, 200), c.keep, area);
        EXPECT_EQ(placed.topLeft(), c.placed) << c.what;
        EXPECT_FALSE(placed.intersects(c.keep)) << c.what;
        EXPECT_TRUE(area.contains(placed)) << c.what;
    }
    // No room anywhere: fitted where it was.
    EXPECT_EQ(framework::FrameClearOf(box.translated(300, 200), QRect(10, 10, 780, 480), area), box.translated(300, 200));
}

class WindowPlacement : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        MakeApp(false);
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // The user can bring the control whole into view: the scroll areas it
    // lies in scroll to it, and its window stands on the screen.
    static bool Reachable(QWidget& control, const QRect& area) {
        for (QWidget* w = control.parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(&control, 0, 0);
        QApplication::processEvents();
        return control.visibleRegion().boundingRect() == control.rect() &&
               area.contains(QRect(control.mapToGlobal(QPoint(0, 0)), control.size()));
    }
    QRect area;
};

// The widest template (the modified-parts list, 980 x 490) on the screen the
// test runs on: its frame, title bar included, stands on the screen, and each
// control can be scrolled into view whole.
TEST_F(WindowPlacement, ADialogLargerThanTheScreenFitsItAndScrollsToEveryControl) {
    for (int language : {9, 17}) {
        ASSERT_TRUE(app_->SetLanguage(language));
        framework::Dialog dialog(1445);
        ASSERT_TRUE(dialog.Create());
        dialog.show();
        QApplication::processEvents();
        const QRect frame(dialog.pos(), dialog.size().grownBy(framework::FrameMargins(dialog)));
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " on " << area.width() << "x" << area.height();
        int controls = 0;
        for (QWidget* control : framework::TemplateContent(dialog)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (framework::ControlId(control) < 0) continue;
            ++controls;
            // The grid host is larger than the screen: the rest of the list is the grid's to scroll.
            if (control->width() > area.width() / 2) continue;
            EXPECT_TRUE(Reachable(*control, area)) << "control " << control->objectName().toStdString() << ", language " << language;
        }
        EXPECT_GT(controls, 5);
    }
}

// Three dialogs of one template opened one after the other over one owner
// do not stand on one spot: each shows its title bar, all on the screen.
TEST_F(WindowPlacement, DialogsOpenedOnOneSpotAreCascaded) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    std::vector<std::unique_ptr<framework::Dialog>> dialogs;
    for (int i = 0; i < 3; ++i) {
        dialogs.push_back(std::make_unique<framework::Dialog>(1446, &owner));
        ASSERT_TRUE(dialogs.back()->Create());
        dialogs.back()->show();
        QApplication::processEvents();
    }
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        const framework::Dialog& d = *dialogs[i];
        EXPECT_TRUE(area.contains(QRect(d.pos(), d.size().grownBy(framework::FrameMargins(d))))) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(framework::OnOneSpot(d.pos(), dialogs[j]->pos())) << i << " hides the title of " << j;
    }
}

// A control that takes what the dialog gains or loses (a grid) lets the
// dialog shrink below its template: on a small screen the grid gives up room,
// the other controls stay whole, and where the dialog is larger it fills it.
TEST_F(WindowPlacement, AStretchControlShrinksWithTheDialogAndTheOthersStayWhole) {
    class Grid : public framework::Dialog {
    public:
        Grid() : framework::Dialog(1445) {}
        bool OnInitDialog() override {
            SetStretchControl(52501, QSize(20, 50), QSize(240, 120));
            return true;
        }
    } dialog;
    ASSERT_TRUE(dialog.Create());
    QWidget* grid = dialog.GetDlgItem(52501);
    QWidget* copy = dialog.GetDlgItem(57634);
    ASSERT_TRUE(grid && copy);
    EXPECT_LT(dialog.minimumSizeHint().width(), dialog.TemplateSize().width());
    dialog.resize(760, 420);
    dialog.show();
    QApplication::processEvents();
    auto* scroll = dialog.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(grid->size(), framework::TemplateContent(dialog)->size() - QSize(20, 50));
    EXPECT_LE(grid->geometry().right(), scroll->viewport()->width()) << "the grid needs the dialog scrolled";
    EXPECT_TRUE(Reachable(*copy, QRect(QPoint(-100000, -100000), QSize(200000, 200000))));
    dialog.resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(grid->size(), QSize(1180, 650)) << "the grid does not fill a larger dialog";
}

}  // namespace
}  // namespace fwtest
