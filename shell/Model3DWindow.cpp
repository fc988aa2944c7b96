/*
 * Shows the project's vehicle model in a child window of the main window. The document finds the
 * model element through the application's main document on each call, and it holds the highlighted
 * subsystem names and the two display switches. The frame places itself, puts the framework's view
 * under a bar of two checkboxes, and writes their states into the document. The view projects each
 * model node with its yaw, pitch, zoom and pan, then paints the faces from far to near. Checkbox
 * toggles and highlight changes reach the view only through UpdateAllViews, whose OnUpdate
 * schedules a repaint.
 */
#include "shell/Model3DWindow.h"

#include "model/CTRELVAProject.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/MainFrame.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/model3d/CModelData.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/WindowClasses.h"

#include <QCheckBox>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

// ---- Document ----------------------------------------------------------------------

CTRELVA3DModelDoc::CTRELVA3DModelDoc()
{
    // Save and Save As in this window are passed on to the main document, so they act on the whole
    // project; with no application or no main document they do nothing.
    OnCommand(ID_FILE_SAVE, [] {
        if (CTRELVAApp* app = CTRELVAApp::Get(); app && app->GetMainDocument())
            app->GetMainDocument()->OnCmdMsg(ID_FILE_SAVE, nullptr);
    });
    OnCommand(ID_FILE_SAVE_AS, [] {
        if (CTRELVAApp* app = CTRELVAApp::Get(); app && app->GetMainDocument())
            app->GetMainDocument()->OnCmdMsg(ID_FILE_SAVE_AS, nullptr);
    });
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
}

CTRELVA3DModelDoc::~CTRELVA3DModelDoc() { frame_ = nullptr; }

CModelData* CTRELVA3DModelDoc::GetModelData() const
{
    // Each link in the chain of application, main document and project may be missing, and any gap
    // gives null, as does a project with no child of the model element type.
    CTRELVAApp* app = CTRELVAApp::Get();
    CTRELVADoc* doc = app ? app->GetMainDocument() : nullptr;
    CTRELVAProject* project = doc ? doc->GetProject() : nullptr;
    return project ? dynamic_cast<CModelData*>(project->FindOneChild(CModelData::kElementType)) : nullptr;
}

void CTRELVA3DModelDoc::SetSelection(const CVmSubsystemTable& names)
{
    // Replaces the whole highlight set, and duplicate names in the table become one entry; nothing
    // is repainted until UpdateAllViews is called.
    highlighted_ = std::set<std::string>(names.Names().begin(), names.Names().end());
}

// With the set empty, every face goes back to its plate or cavity colour on the next paint.
void CTRELVA3DModelDoc::SetDefaultColors() { highlighted_.clear(); }

void CTRELVA3DModelDoc::UpdateAllViews(int hint) { framework::Document::UpdateAllViews(nullptr, hint); }

void CTRELVA3DModelDoc::OnFileClose()
{
    // This document's modified flag is cleared and its close permitted before OnCloseDocument
    // runs; any saving of the project is left to the main document's close command that follows.
    SetModifiedFlag(false);
    SetCanClose(true);
    OnCloseDocument();
    // Closing the 3D window by its command closes the project too.
    if (CTRELVAApp* app = CTRELVAApp::Get(); app && app->GetMainDocument())
        app->GetMainDocument()->OnCmdMsg(ID_FILE_CLOSE, nullptr);
}

// ---- Frame -------------------------------------------------------------------------

CTRELVA3DModelFrame::CTRELVA3DModelFrame() = default;

bool CTRELVA3DModelFrame::OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate)
{
    // A document of another type leaves doc_ null, and the checkbox handlers then do nothing.
    doc_ = dynamic_cast<CTRELVA3DModelDoc*>(document);
    if (doc_) doc_->SetFrame(this);
    // A square in the top-right corner of the main window's client area, half its height.
    CTRELVAApp* app = CTRELVAApp::Get();
    if (QMdiArea* area = app && app->GetMainWnd() ? app->GetMainWnd()->MdiArea() : nullptr) {
        // Example: a viewport 1200 wide and 800 high gives size 400 and geometry (800, 0, 400,
        // 400).
        const int size = static_cast<int>(area->viewport()->height() * 0.5);
        setGeometry(area->viewport()->width() - size, 0, size, size);
    }
    // The view as the framework makes it, under the bar of the two switches.
    if (!framework::ChildFrame::OnCreateClient(document, docTemplate)) return false;
    // The framework installs the view as the frame's widget; it is taken out and reparented into a
    // new client with the bar above it, and stretch 1 gives the view all the height the
    // fixed-height bar leaves.
    QWidget* view = widget();
    setWidget(nullptr);
    auto* client = new QWidget;
    auto* box = new QVBoxLayout(client);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    bar_ = new QWidget(client);
    box->addWidget(bar_);
    view->setParent(client);
    box->addWidget(view, 1);
    setWidget(client);
    // If the bar's template fails to load, frame creation fails, after the client has already been
    // installed.
    return BuildBar();
}

bool CTRELVA3DModelFrame::BuildBar()
{
    // Clears what an earlier build left, so BuildBar can run again on a language change without
    // doubling the controls or layouts.
    for (QObject* child : bar_->children()) delete child;
    delete bar_->layout();
    if (!framework::LoadDialogTemplate(IDD_3DMODEL_BAR, *bar_)) return false;
    // The bar is held to the height of the template content, so the layout cannot stretch it.
    if (QWidget* content = framework::TemplateContent(*bar_)) bar_->setFixedHeight(content->height());
    // Sets a checkbox from a document switch and routes its toggles to a member handler; a missing
    // control is skipped.
    auto bind = [this](int id, bool state, void (CTRELVA3DModelFrame::*handler)(bool)) {
        if (auto* check = framework::FindControlAs<QCheckBox>(bar_, id)) {
            check->setChecked(state);
            connect(check, &QCheckBox::toggled, this, [this, handler](bool on) { (this->*handler)(on); });
        }
    };
    // Box 1158 drives secondSwitch and box 1159 drives firstSwitch; without a document both start
    // unchecked.
    bind(1158, doc_ && doc_->secondSwitch, &CTRELVA3DModelFrame::OnCheck1158);
    bind(1159, doc_ && doc_->firstSwitch, &CTRELVA3DModelFrame::OnCheck1159);
    return true;
}

void CTRELVA3DModelFrame::OnCheck1158(bool on)
{
    if (!doc_) return;
    doc_->secondSwitch = on;
    doc_->UpdateAllViews(0);
}

void CTRELVA3DModelFrame::OnCheck1159(bool on)
{
    if (!doc_) return;
    doc_->firstSwitch = on;
    doc_->UpdateAllViews(0);
}

void CTRELVA3DModelFrame::OnLanguageChanged()
{
    // The bar is rebuilt from its template in the new language, and its checkboxes take their
    // states from the document again, so the switches are kept.
    if (bar_) BuildBar();
    framework::ChildFrame::OnLanguageChanged();
}

// ---- View --------------------------------------------------------------------------

const QColor CTRELVA3DModelView::kPlateColour(176, 190, 205);
// Alpha 70 makes cavities translucent, so plates behind them show through.
const QColor CTRELVA3DModelView::kCavityColour(120, 170, 230, 70);
const QColor CTRELVA3DModelView::kHighlightColour(230, 40, 40);

CTRELVA3DModelView::CTRELVA3DModelView()
{
    setMinimumSize(160, 120);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

CTRELVA3DModelDoc* CTRELVA3DModelView::GetDocument() const
{
    return dynamic_cast<CTRELVA3DModelDoc*>(framework::View::GetDocument());
}

// Every document update, whatever its hint, only schedules a repaint.
void CTRELVA3DModelView::OnUpdate(framework::View*, long, void*) { update(); }

void CTRELVA3DModelView::SetRotation(double yaw, double pitch)
{
    yaw_ = yaw;
    // Pitch is held within 89 degrees either way, short of looking straight down or up; yaw is not
    // bounded.
    pitch_ = std::clamp(pitch, -89.0, 89.0);
    update();
}

void CTRELVA3DModelView::SetZoom(double zoom)
{
    // Zoom is held between 0.05 and 50 times the fitted size, so repeated wheel turns cannot reach
    // zero.
    zoom_ = std::clamp(zoom, 0.05, 50.0);
    update();
}

void CTRELVA3DModelView::FitToWindow()
{
    // Only zoom and pan are reset; the turn is kept.
    zoom_ = 1.0;
    pan_ = {};
    update();
}

void CTRELVA3DModelView::Rotate(double& x, double& y, double& z) const
{
    // Vehicle axes: x forward, y left, z up. Turn about z (yaw), then tilt
    // about the screen's horizontal axis (pitch); the screen looks along -x'.
    const double a = yaw_ * std::numbers::pi / 180.0;
    const double b = pitch_ * std::numbers::pi / 180.0;
    // Example: yaw 90 turns the point (1, 0, 0) into (0, 1, 0); with pitch 0 it has depth 0 and
    // lies one unit to the left of the screen centre.
    const double x1 = x * std::cos(a) - y * std::sin(a);
    const double y1 = x * std::sin(a) + y * std::cos(a);
    const double z1 = z;
    // With b at 90 degrees, (1, 0, 0) would go to (0, 0, -1): positive pitch lowers points on the
    // viewer's side, so the model is seen from above.
    x = x1 * std::cos(b) + z1 * std::sin(b);
    y = y1;
    z = -x1 * std::sin(b) + z1 * std::cos(b);
}

// The centre is the middle of the bounding box; with no model or with empty bounds, the origin and
// scale 1 are used.
CTRELVA3DModelView::Frame3 CTRELVA3DModelView::Fit() const
{
    Frame3 f{0, 0, 0, 1};
    CTRELVA3DModelDoc* doc = GetDocument();
    CModelData* model = doc ? doc->GetModelData() : nullptr;
    if (!model) return f;
    const model3d::Bounds b = model->GetBounds();
    if (b.empty) return f;
    f.cx = (b.min.x + b.max.x) / 2;
    f.cy = (b.min.y + b.max.y) / 2;
    f.cz = (b.min.z + b.max.z) / 2;
    const double dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The model's bounding sphere fits the window whatever the turn.
    f.scale = diagonal > 0 ? 0.95 * std::min(width(), height()) / diagonal : 1.0;
    return f;
}

QPointF CTRELVA3DModelView::Project(double x, double y, double z) const
{
    // Repeats the per-node arithmetic of paintEvent, so a point lands where it is painted; the two
    // must change together.
    const Frame3 f = Fit();
    double px = x - f.cx, py = y - f.cy, pz = z - f.cz;
    Rotate(px, py, pz);
    const double s = f.scale * zoom_;
    // Screen right is -y' (the vehicle's right side faces the viewer), up is z'.
    return QPointF(width() / 2.0 - py * s + pan_.x(), height() / 2.0 - pz * s + pan_.y());
}

void CTRELVA3DModelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    CTRELVA3DModelDoc* doc = GetDocument();
    CModelData* model = doc ? doc->GetModelData() : nullptr;
    // Without a model, or with an empty one, only the white background is drawn.
    if (!model || model->IsEmpty()) return;
    const Frame3 f = Fit();
    const double s = f.scale * zoom_;
    const auto& nodes = model->GetNodes();
    const auto& subsystems = model->GetSubsystems();
    struct Drawn {
        double depth;
        QPolygonF polygon;
        QColor fill;
        bool edges;
    };
    std::vector<Drawn> faces;
    for (const model3d::Face& face : model->GetFaces()) {
        // face.subsystem indexes the model's subsystem list and each entry of face.nodes indexes
        // its node list; neither index is checked here.
        const model3d::Subsystem& sub = subsystems[face.subsystem];
        const bool cavity = sub.kind == model3d::SubsystemKind::Cavity;
        const bool lit = doc->Highlighted().count(sub.name) > 0;
        // A cavity is skipped while cavities are off, unless it is highlighted, so a selected
        // cavity shows even when cavities are hidden.
        if (cavity && !doc->firstSwitch && !lit) continue;
        // The highlight colour overrides the kind's colour; edges are drawn only on plates, and
        // only while the second switch is on.
        Drawn d{0.0, {}, lit ? kHighlightColour : cavity ? kCavityColour : kPlateColour, !cavity && doc->secondSwitch};
        // A highlighted cavity stays partly translucent (alpha 110) instead of taking the opaque
        // highlight colour.
        if (lit && cavity) d.fill.setAlpha(110);
        for (int n : face.nodes) {
            double x = nodes[n].x - f.cx, y = nodes[n].y - f.cy, z = nodes[n].z - f.cz;
            Rotate(x, y, z);
            d.depth += x;
            d.polygon << QPointF(width() / 2.0 - y * s + pan_.x(), height() / 2.0 - z * s + pan_.y());
        }
        // Depth is the mean x' of the face's nodes; the max with 1 keeps a face without nodes at
        // depth 0 with an empty polygon instead of dividing by zero.
        d.depth /= std::max<std::size_t>(1, face.nodes.size());
        faces.push_back(std::move(d));
    }
    // Far faces first (the viewer looks along -x').
    std::stable_sort(faces.begin(), faces.end(), [](const Drawn& a, const Drawn& b) { return a.depth < b.depth; });
    // Faces are painted in sorted order, so nearer ones cover farther ones; the stable sort keeps
    // model order among faces of equal depth.
    for (const Drawn& d : faces) {
        painter.setBrush(d.fill);
        // Edges use a thin dark grey pen; faces without edges get no outline.
        painter.setPen(d.edges ? QPen(QColor(60, 70, 80), 0.8) : Qt::NoPen);
        painter.drawPolygon(d.polygon);
    }
}

// Only records the start point; mouseMoveEvent measures each move from the last point it saw.
void CTRELVA3DModelView::mousePressEvent(QMouseEvent* event) { lastMouse_ = event->position().toPoint(); }

void CTRELVA3DModelView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - lastMouse_;
    lastMouse_ = at;
    // Each pixel of drag turns the model half a degree, so 100 pixels to the right add 50 degrees
    // of yaw; the left button takes precedence, and the right or middle button pans by the pixel
    // delta.
    if (event->buttons() & Qt::LeftButton) SetRotation(yaw_ + delta.x() * 0.5, pitch_ + delta.y() * 0.5);
    else if (event->buttons() & (Qt::RightButton | Qt::MiddleButton)) {
        pan_ += delta;
        update();
    }
}

void CTRELVA3DModelView::wheelEvent(QWheelEvent* event)
{
    // One wheel notch (120) multiplies zoom by 1.15, and two notches back divide it by 1.3225;
    // SetZoom clamps the result.
    SetZoom(zoom_ * std::pow(1.15, event->angleDelta().y() / 120.0));
}

void CTRELVA3DModelView::mouseDoubleClickEvent(QMouseEvent*) { FitToWindow(); }

namespace shell {

void Register3DModelWindow()
{
    // Template IDR_3DMODEL gets a factory for each of the document, frame and view; the document
    // is returned in a unique_ptr, the frame and view as raw pointers.
    SetWindowClasses(IDR_3DMODEL, {[] { return std::make_unique<CTRELVA3DModelDoc>(); },
                                   [] { return new CTRELVA3DModelFrame; },
                                   [] { return new CTRELVA3DModelView; }, QStringLiteral("CTRELVA3DModelView")});
}

}  // namespace shell
