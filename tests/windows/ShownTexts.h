#pragma once
// What the user reads in a window, for comparing a window after a language
// switch with one opened in the new language.

#include "platform/grid/GridView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace wintest {

// Texts as gtest prints them readably.
inline std::vector<std::string> Utf8(const QStringList& texts)
{
    std::vector<std::string> out;
    for (const QString& t : texts) out.push_back(t.toStdString());
    return out;
}

// The texts where two readings differ, side by side; empty when they agree.
inline std::vector<std::string> Differences(const std::vector<std::string>& shown,
                                            const std::vector<std::string>& expected)
{
    std::vector<std::string> differ;
    for (std::size_t i = 0; i < std::max(shown.size(), expected.size()); ++i) {
        const std::string a = i < shown.size() ? shown[i] : "(none)";
        const std::string b = i < expected.size() ? expected[i] : "(none)";
        if (a != b) differ.push_back(a + "  instead of  " + b);
    }
    return differ;
}

// Appends the texts of the widgets inside window that it shows, each after its
// object name: labels, buttons, group boxes, every item of a combo box and a
// grid's heading row. Other widgets give `other` their turn (it may add texts).
template <class Other>
void AppendShownTexts(const QWidget& window, QStringList& texts, Other other)
{
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        const QString at = w->objectName() + ": ";
        if (auto* label = qobject_cast<QLabel*>(w)) texts << at + label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << at + button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w)) texts << at + box->title();
        else if (auto* list = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < list->count(); ++i) texts << at + list->itemText(i);
        else if (auto* grid = qobject_cast<grid::GridView*>(w))
            for (int c = 0; c < grid->GetColCount() + 1; ++c) texts << at + grid->GetValue(0, c);
        else other(*w, at);
    }
}

inline void AppendShownTexts(const QWidget& window, QStringList& texts)
{
    AppendShownTexts(window, texts, [](QWidget&, const QString&) {});
}

}  // namespace wintest
