// The hand-drawn buttons and the colour combo box: colours kept and drawn, the embossed
// disabled caption, multi-line captions, icons that do not exist, item colours.
#include "WidgetTestSupport.h"

#include "shell/widgets/CColorButton.h"
#include "shell/widgets/CColorComboBox.h"
#include "shell/widgets/CSXButton.h"
#include "shell/widgets/Subclass.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>

#include <set>

namespace {

using widgets_test::App;
using widgets_test::Grab;

// Captions without smoothing, so that their pixels carry exactly the colours drawn.
void UseSharpFont(QWidget& widget) {
    QFont font = widget.font();
    font.setStyleStrategy(QFont::NoAntialias);
    widget.setFont(font);
}

// The distinct colours of the pixels in a row band of an image.
std::set<QRgb> ColoursIn(const QImage& image, const QRect& area) {
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

// Rows of the image holding a pixel of this colour.
std::set<int> RowsWith(const QImage& image, QRgb colour, const QRect& area) {
    std::set<int> rows;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) rows.insert(y);
    return rows;
}

class ColorControls : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(widgets_test::UseLanguage(9));
    }
};

TEST_F(ColorControls, ColourButtonPaintsFaceEdgesAndCaption) {
    const QColor current(204, 153, 255), text(0, 0, 160);
    CColorButton button(QStringLiteral("Weights"));
    UseSharpFont(button);
    button.resize(120, 40);
    button.SetColor(text, current);
    EXPECT_EQ(button.TextColor(), text);
    EXPECT_EQ(button.FaceColor(), current);

    const QImage image = Grab(button, "colorbutton_face");
    EXPECT_EQ(QColor(image.pixel(6, 6)), current) << "face inside the edges";
    EXPECT_EQ(image.pixel(119, 39), button.palette().color(QPalette::Shadow).rgb())
        << "dark shadow along the bottom-right edge";
    EXPECT_EQ(image.pixel(0, 0), button.palette().color(QPalette::Light).rgb())
        << "highlight along the top-left edge";
    EXPECT_TRUE(ColoursIn(image, QRect(10, 8, 100, 24)).count(text.rgb() & 0xFFFFFF))
        << "caption in the text colour";
}

TEST_F(ColorControls, ColourButtonEdgesFollowTheState) {
    // Colours of the outer three rings, top-left corner and bottom-right corner of each.
    struct Case {
        const char* state;
        QPalette::ColorRole ring[3][2];
    };
    const QPalette::ColorRole face = QPalette::NoRole;  // the face colour shows there
    const Case cases[] = {
        {"raised", {{QPalette::Light, QPalette::Shadow}, {QPalette::Midlight, QPalette::Dark}, {face, face}}},
        {"pressed", {{QPalette::Shadow, QPalette::Shadow}, {QPalette::Dark, QPalette::Dark}, {face, face}}},
        {"default", {{QPalette::WindowText, QPalette::WindowText}, {QPalette::Light, QPalette::Shadow},
                     {QPalette::Midlight, QPalette::Dark}}},
    };
    const QColor faceColour(204, 153, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CColorButton button(QStringLiteral("Go"));
        button.resize(60, 30);
        button.SetColor(Qt::black, faceColour);
        button.setDown(std::string(c.state) == "pressed");
        button.setDefault(std::string(c.state) == "default");
        const QImage image = button.grab().toImage();
        for (int ring = 0; ring < 3; ++ring) {
            const QColor expected[2] = {
                c.ring[ring][0] == face ? faceColour
                : c.ring[ring][0] == QPalette::WindowText ? QColor(Qt::black)
                                                          : button.palette().color(c.ring[ring][0]),
                c.ring[ring][1] == face ? faceColour
                : c.ring[ring][1] == QPalette::WindowText ? QColor(Qt::black)
                                                          : button.palette().color(c.ring[ring][1])};
            EXPECT_EQ(image.pixel(ring, ring) & 0xFFFFFF, expected[0].rgb() & 0xFFFFFF)
                << "top-left of ring " << ring;
            EXPECT_EQ(image.pixel(59 - ring, 29 - ring) & 0xFFFFFF, expected[1].rgb() & 0xFFFFFF)
                << "bottom-right of ring " << ring;
        }
    }
}

TEST_F(ColorControls, DisabledColourButtonIsEmbossedOnTheDisabledFace) {
    CColorButton button(QStringLiteral("Calculate"));
    UseSharpFont(button);
    button.resize(120, 40);
    button.SetColor(Qt::red, QColor(158, 160, 238));
    button.setEnabled(false);
    const QImage image = Grab(button, "colorbutton_disabled");
    const std::set<QRgb> colours = ColoursIn(image, QRect(4, 4, 112, 32));
    EXPECT_EQ(QColor(image.pixel(6, 6)), button.DisabledFaceColor());
    EXPECT_TRUE(colours.count(0xFFFFFF)) << "white caption";
    EXPECT_TRUE(colours.count(0x808080)) << "grey caption above it";
    EXPECT_FALSE(colours.count(0xFF0000)) << "the text colour is not used";
    EXPECT_FALSE(colours.count(QColor(158, 160, 238).rgb() & 0xFFFFFF)) << "nor the face colour";
}

TEST_F(ColorControls, MultiLineCaptionIsDrawnAsCentredLines) {
    const QColor ink(0, 0, 0);
    CColorButton button(QStringLiteral("Parts\nGroup"));
    UseSharpFont(button);
    button.resize(100, 80);
    button.SetColor(ink, QColor(200, 200, 200));
    const QRect inside(4, 4, 92, 72);

    button.SetMultiLine(true);
    const QImage two = Grab(button, "colorbutton_multiline");
    const std::set<int> rows = RowsWith(two, 0x000000, inside);
    ASSERT_FALSE(rows.empty());
    const int lineHeight = button.fontMetrics().height();
    EXPECT_GT(*rows.rbegin() - *rows.begin(), lineHeight) << "two lines of text";
    const int middle = (*rows.begin() + *rows.rbegin()) / 2;
    EXPECT_NEAR(middle, 40, 4) << "the block of lines is centred vertically";

    button.SetMultiLine(false);
    const std::set<int> one = RowsWith(Grab(button, "colorbutton_singleline"), 0x000000, inside);
    ASSERT_FALSE(one.empty());
    EXPECT_LT(*one.rbegin() - *one.begin(), lineHeight) << "one line without the multi-line style";
}

TEST_F(ColorControls, IconButtonKeepsItsImageWhenTheIconDoesNotExist) {
    CSXButton button(QStringLiteral("Add"));
    EXPECT_FALSE(button.SetIcon(999999, 16, 16));
    EXPECT_FALSE(button.HasImage());

    QPixmap square(16, 16);
    square.fill(QColor(0, 128, 0));
    ASSERT_TRUE(button.SetIcon(QIcon(square), 16, 16));
    EXPECT_FALSE(button.SetIcon(999999, 20, 20));
    EXPECT_TRUE(button.HasImage());
    EXPECT_EQ(button.ImageSize(), QSize(16, 16));

    EXPECT_EQ(button.SetImageSpacing(5), 8);
    button.SetDropDown(true, Qt::blue);
    button.resize(90, 28);
    const QImage image = Grab(button, "sxbutton");
    EXPECT_EQ(QColor(image.pixel(4 + 2, 6 + 2)), QColor(0, 128, 0)) << "icon at the margin, centred";
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::blue)) << "drop-down marker in the corner";
    EXPECT_EQ(QColor(image.pixel(7, 1)), QColor(Qt::blue)) << "its first row is 7 pixels long";
    EXPECT_NE(QColor(image.pixel(1, 8)), QColor(Qt::blue)) << "8 rows, the last one empty";

    QPoint at(-1, 3);
    button.CenterImage(at, 10, 10);
    EXPECT_EQ(at, QPoint(40, 3));
}

TEST_F(ColorControls, IconStandsAtTheMarginInsideTheFrame) {
    struct Case {
        bool framed;
        int firstIconColumn;
    };
    QPixmap square(16, 16);
    square.fill(QColor(0, 128, 0));
    for (const Case& c : {Case{false, 4}, Case{true, 5}}) {
        CSXButton button(QStringLiteral("Browse"));
        ASSERT_TRUE(button.SetIcon(QIcon(square), 16, 16));
        button.SetFramed(c.framed);
        button.resize(100, 30);
        const QImage image = Grab(button, c.framed ? "sxbutton_framed" : "sxbutton_plain");
        const int y = 15;
        EXPECT_NE(QColor(image.pixel(c.firstIconColumn - 1, y)), QColor(0, 128, 0)) << "framed " << c.framed;
        EXPECT_EQ(QColor(image.pixel(c.firstIconColumn, y)), QColor(0, 128, 0)) << "framed " << c.framed;
        if (c.framed) {
            EXPECT_EQ(QColor(image.pixel(0, y)), QColor(Qt::black)) << "the black frame";
        }
    }
}

TEST_F(ColorControls, ColourComboDrawsItemsInTheirColour) {
    struct Case {
        QColor colour;
        bool selected;
        QColor fill;
        QColor ink;
    };
    CColorComboBox combo;
    const QPalette palette = combo.palette();
    const Case cases[] = {
        {QColor(255, 0, 0), false, palette.color(QPalette::Base), QColor(255, 0, 0)},
        {QColor(255, 0, 0), true, QColor(255, 0, 0), QColor(0, 255, 255)},
        {QColor(0, 0, 0), false, palette.color(QPalette::Base), palette.color(QPalette::Text)},
        {QColor(0, 0, 0), true, QColor(0, 0, 0), palette.color(QPalette::HighlightedText)},
    };
    for (const Case& c : cases) {
        QImage image(120, 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.setFont(combo.font());
        CColorComboBox::DrawItem(painter, image.rect(), QStringLiteral("MMMM"), c.colour, c.selected,
                                 true, palette);
        painter.end();
        const std::set<QRgb> colours = ColoursIn(image, image.rect());
        EXPECT_EQ(QColor(image.pixel(118, 1)), c.fill);
        EXPECT_TRUE(colours.count(c.ink.rgb() & 0xFFFFFF)) << c.colour.name().toStdString();
    }
}

TEST_F(ColorControls, ColourComboKeepsItemColours) {
    CColorComboBox combo;
    EXPECT_EQ(combo.AddColorString(QStringLiteral("Roof Panel")), 0);
    EXPECT_EQ(combo.AddColorString(QStringLiteral("Floor Panel")), 1);
    combo.SetItemColor(1, QColor(255, 0, 0));
    combo.SetItemColor(7, QColor(0, 255, 0));  // no such item: ignored
    EXPECT_EQ(combo.ItemColor(0), QColor(0, 0, 0));
    EXPECT_EQ(combo.ItemColor(1), QColor(255, 0, 0));
    EXPECT_GE(combo.view()->sizeHintForRow(0), combo.fontMetrics().height());

    combo.setCurrentIndex(1);
    combo.resize(160, combo.sizeHint().height());
    const QImage image = Grab(combo, "colorcombo");
    EXPECT_TRUE(ColoursIn(image, image.rect()).count(0xFF0000)) << "red text of the current item";
}

TEST_F(ColorControls, TemplateButtonIsReplacedInPlaceAndKeepsItsCommand) {
    QWidget dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* plain = new QPushButton(QStringLiteral("Save"), &dialog);
    plain->setObjectName(QStringLiteral("57603"));
    layout->addWidget(plain);
    QSignalSpy command(plain, &QAbstractButton::clicked);

    CColorButton* coloured = widgets::Subclass<CColorButton>(&dialog, 57603);
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(framework::FindControl(&dialog, 57603), coloured);
    EXPECT_EQ(coloured->text(), "Save");
    EXPECT_EQ(layout->indexOf(coloured), 0);
    EXPECT_EQ(widgets::Subclass<CColorButton>(&dialog, 57603), coloured) << "bound once";
    EXPECT_EQ(widgets::Subclass<CColorButton>(&dialog, 4711), nullptr);

    coloured->click();
    EXPECT_EQ(command.count(), 1) << "the template button's command still runs";
}

TEST_F(ColorControls, LookRightInBothLanguages) {
    for (int language : {9, 17}) {
        ASSERT_TRUE(widgets_test::UseLanguage(language));
        const bool japanese = language == 17;
        QWidget panel;
        auto* layout = new QHBoxLayout(&panel);
        const QColor states[] = {QColor(204, 153, 255), QColor(158, 160, 238), QColor(200, 200, 200)};
        const QString captions[] = {japanese ? QStringLiteral("重み\n設定") : QStringLiteral("Weights\nSetting"),
                                    japanese ? QStringLiteral("パーツ\nグループ") : QStringLiteral("Parts\nGroup"),
                                    japanese ? QStringLiteral("計算") : QStringLiteral("Calculate")};
        for (int i = 0; i < 3; ++i) {
            auto* button = new CColorButton(captions[i], &panel);
            button->SetMultiLine(true);
            button->SetColor(Qt::black, states[i]);
            button->setMinimumSize(90, 48);
            button->setEnabled(i != 2);
            layout->addWidget(button);
        }
        auto* add = new CSXButton(japanese ? QStringLiteral("追加") : QStringLiteral("Add"), &panel);
        QPixmap plus(16, 16);
        plus.fill(Qt::transparent);
        {
            QPainter p(&plus);
            p.fillRect(QRect(6, 1, 4, 14), QColor(0, 128, 0));
            p.fillRect(QRect(1, 6, 14, 4), QColor(0, 128, 0));
        }
        add->SetIcon(QIcon(plus), 16, 16);
        add->setMinimumSize(90, 28);
        layout->addWidget(add);
        auto* combo = new CColorComboBox(&panel);
        combo->AddColorString(japanese ? QStringLiteral("ルーフパネル") : QStringLiteral("Roof Panel"));
        combo->SetItemColor(0, QColor(0, 0, 255));
        layout->addWidget(combo);
        panel.resize(panel.sizeHint());
        panel.show();
        EXPECT_FALSE(Grab(panel, japanese ? "controls_jpn" : "controls_eng").isNull());
    }
    widgets_test::UseLanguage(9);
}

}  // namespace
