// The value tip: where it shows, and every way it hides itself.
#include "WidgetTestSupport.h"

#include "shell/widgets/CVmDataTipCtrl.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

namespace {

using widgets_test::App;

class DataTip : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        owner_.resize(300, 200);
        owner_.move(100, 100);
        owner_.show();
    }

    // A mouse move over the tip at a screen position.
    static void MoveTo(CVmDataTipCtrl& tip, QPoint screen) {
        QMouseEvent move(QEvent::MouseMove, tip.mapFromGlobal(screen), screen, Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&tip, &move);
    }

    static void PressKey(QWidget& target) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&target, &key);
    }

    widgets_test::WithApp app_;
    QWidget owner_;
};

TEST_F(DataTip, ShowsBesideTheAnchorAndKeepsTheOldAnchorForAPointOutside) {
    CVmDataTipCtrl tip;
    tip.Show(true);
    EXPECT_FALSE(tip.isVisible()) << "no window before Create";
    ASSERT_TRUE(tip.Create(&owner_));
    tip.SetCaptureMouse(false);
    tip.SetTip(50, 40, QStringLiteral("1000Hz - 35.20"));
    const QPoint anchor = owner_.mapToGlobal(QPoint(50, 40));
    EXPECT_EQ(tip.Anchor(), anchor);

    tip.SetTip(400, 40, QStringLiteral("outside"));
    EXPECT_EQ(tip.Anchor(), anchor) << "a point outside the owner keeps the old anchor";
    EXPECT_EQ(tip.Text(), "outside");

    tip.SetTip(50, 40, QStringLiteral("1000Hz - 35.20"));
    tip.Show(true);
    EXPECT_TRUE(tip.isVisible());
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(tip.geometry().topLeft(), anchor + QPoint(10, 5) - QPoint(4, 2));
    EXPECT_EQ(tip.width(), metrics.horizontalAdvance(tip.Text()) + 8);
    EXPECT_EQ(tip.height(), metrics.height() + 4);
    widgets_test::Grab(tip, "datatip");
    tip.Show(false);
    EXPECT_FALSE(tip.isVisible());
}

TEST_F(DataTip, HidesWhenTheMouseLeavesTheAnchorOrAButtonIsPressed) {
    CVmDataTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner_));
    tip.SetCaptureMouse(false);
    tip.SetTip(100, 100, QStringLiteral("500Hz - 0.42"));
    const QPoint anchor = tip.Anchor();

    struct Case {
        QPoint move;
        bool hidden;
    };
    for (const Case& c : {Case{{1, 0}, false}, Case{{-2, 2}, false}, Case{{0, 3}, true},
                          Case{{-3, 0}, true}}) {
        tip.Show(true);
        MoveTo(tip, anchor + c.move);
        EXPECT_EQ(tip.isHidden(), c.hidden) << c.move.x() << "," << c.move.y();
    }

    // Shown with mouse capture, it gives the mouse back however it hides.
    tip.SetCaptureMouse(true);
    tip.Show(true);
    EXPECT_EQ(QWidget::mouseGrabber(), &tip);
    MoveTo(tip, anchor + QPoint(5, 5));
    EXPECT_TRUE(tip.isHidden());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    struct Press {
        Qt::MouseButton button;
        bool hides;
    };
    for (const Press& p : {Press{Qt::LeftButton, true}, Press{Qt::RightButton, true},
                           Press{Qt::MiddleButton, true}, Press{Qt::BackButton, false}}) {
        tip.Show(true);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), tip.mapToGlobal(QPointF(2, 2)),
                          p.button, p.button, Qt::NoModifier);
        QApplication::sendEvent(&tip, &press);
        EXPECT_EQ(tip.isHidden(), p.hides) << p.button;
        EXPECT_EQ(QWidget::mouseGrabber(), p.hides ? nullptr : &tip);
        tip.Hide();
    }
}

TEST_F(DataTip, KeysHideOnlyTheFirstTipAndNoneAfterItIsGone) {
    auto first = std::make_unique<CVmDataTipCtrl>();
    CVmDataTipCtrl second;
    ASSERT_TRUE(first->Create(&owner_));
    ASSERT_TRUE(second.Create(&owner_));
    EXPECT_EQ(CVmDataTipCtrl::FirstTip(), first.get());
    for (CVmDataTipCtrl* tip : {first.get(), &second}) {
        tip->SetCaptureMouse(false);
        tip->SetTip(20, 20, QStringLiteral("tip"));
        tip->Show(true);
    }
    PressKey(owner_);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second.isVisible());

    first.reset();
    EXPECT_EQ(CVmDataTipCtrl::FirstTip(), nullptr);
    PressKey(owner_);
    EXPECT_TRUE(second.isVisible()) << "keys hide no tip once the first is gone";

    CVmDataTipCtrl third;
    EXPECT_EQ(CVmDataTipCtrl::FirstTip(), &third) << "a new tip takes the keys again";
}

}  // namespace
