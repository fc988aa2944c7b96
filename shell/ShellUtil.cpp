/*
 * Window helpers over Qt widgets: a bold font, a move that keeps any geometry left unspecified,
 * tab hiding in a tabbed MDI area, and labels that gain an id only where names collide.
 * QtBandRangeCombos adapts the model's band-range combo interface to QComboBox children of one
 * root widget. It looks each control up by id on every call, so a missing control makes setters do
 * nothing and getters return 0 or -1.
 */
#include "shell/ShellUtil.h"

#include "model/CTRELVAProject.h"
#include "model/ProjectRecords.h"

#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QWidget>

namespace shell {

QFont CreateBoldFont(const QFont& base)
{
    QFont font(base);
    // The pixel size replaces any point size of the base, so the result is 16 pixels high whatever
    // the base's size.
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    return font;
}

void MoveChildWindow(QWidget* child, int x, int y, int width, int height)
{
    if (!child) return;
    const QRect old = child->geometry();
    // Each part falls back on its own: MoveChildWindow(w, -1, 20, 0, 300) keeps the old x and
    // width and sets y to 20 and height to 300.
    child->setGeometry(x < 0 ? old.x() : x, y < 0 ? old.y() : y, width <= 0 ? old.width() : width,
                       height <= 0 ? old.height() : height);
}

void ShowFrameTab(QWidget* frame, bool shown)
{
    auto* window = qobject_cast<QMdiSubWindow*>(frame);
    QMdiArea* area = window ? window->mdiArea() : nullptr;
    // A frame that is not an MDI subwindow has no area, and subwindow view mode has no tabs; both
    // leave everything unchanged.
    if (!area || area->viewMode() != QMdiArea::TabbedView) return;
    // The area keeps its windows in tab order (a moved tab moves its window).
    const int index = static_cast<int>(area->subWindowList(QMdiArea::CreationOrder).indexOf(window));
    if (auto* tabs = area->findChild<QTabBar*>(); tabs && index >= 0 && index < tabs->count())
        tabs->setTabVisible(index, shown);
}

std::vector<QString> DistinctLabels(const std::vector<QString>& labels, const std::vector<QString>& ids)
{
    QHash<QString, int> uses;
    for (const QString& label : labels) ++uses[label];
    std::vector<QString> distinct;
    distinct.reserve(labels.size());
    for (std::size_t p = 0; p < labels.size(); ++p) {
        const QString id = p < ids.size() ? ids[p] : QString();
        // An empty or absent id leaves even a shared label unchanged: labels {A, A} with ids {P1}
        // give {P1 A, A}.
        const bool shared = uses.value(labels[p]) > 1 && !id.isEmpty();
        distinct.push_back(shared ? id + QLatin1Char(' ') + labels[p] : labels[p]);
    }
    return distinct;
}

QString PartsGroupLabel(const CTRELVAProject& project, int group)
{
    const TAG_PARTSGROUP* part = project.GetPart(group);
    if (!part) return {};
    const QString name = QString::fromStdString(part->name);
    for (int g = 0; g < project.GetPartCount(); ++g)
        if (g != group && project.GetPart(g)->name == part->name)
            return QString::fromStdString(part->id) + QLatin1Char(' ') + name;
    return name;
}

}  // namespace shell

#include "platform/framework/Controls.h"

#include <QComboBox>

namespace shell {
namespace {

QComboBox* Combo(QWidget* root, int id) { return framework::FindControlAs<QComboBox>(root, id); }

}  // namespace

bool QtBandRangeCombos::HasCombo(int id) const { return Combo(root_, id) != nullptr; }

void QtBandRangeCombos::ResetContent(int id)
{
    if (QComboBox* c = Combo(root_, id)) c->clear();
}

void QtBandRangeCombos::AddItem(int id, const std::string& text, int data)
{
    if (QComboBox* c = Combo(root_, id)) c->addItem(QString::fromStdString(text), data);
}

int QtBandRangeCombos::GetCount(int id) const
{
    QComboBox* c = Combo(root_, id);
    return c ? c->count() : 0;
}

int QtBandRangeCombos::GetItemData(int id, int index) const
{
    QComboBox* c = Combo(root_, id);
    // An index out of range gives -1, the same value a missing combo gives.
    return c && index >= 0 && index < c->count() ? c->itemData(index).toInt() : -1;
}

int QtBandRangeCombos::GetCurSel(int id) const
{
    QComboBox* c = Combo(root_, id);
    return c ? c->currentIndex() : -1;
}

void QtBandRangeCombos::SetCurSel(int id, int index)
{
    if (QComboBox* c = Combo(root_, id)) c->setCurrentIndex(index);
}

}  // namespace shell
