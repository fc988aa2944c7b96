#pragma once
// The 3D model window (template 117): the project's vehicle model drawn with
// QPainter, turned and zoomed with the mouse, with plates, cavities and parts
// highlighted by name for the configuration dialogs. Closing the window by
// its close box hides it; it closes with the project.

#include "engine/project/ProjectServices.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/View.h"
#include "shell/CTRELVADataDoc.h"

#include <QPointF>

#include <set>
#include <string>
#include <vector>

class CModelData;
class CTRELVA3DModelFrame;

class CTRELVA3DModelDoc : public C3DModelDocBase, public project::HighlightTarget {
public:
    CTRELVA3DModelDoc();
    ~CTRELVA3DModelDoc() override;

    // The project's model element, looked up at each use: a re-import or a
    // new initialisation replaces it.
    CModelData* GetModelData() const;

    // Display switches: first, cavities drawn; second, plate edges drawn.
    bool firstSwitch = false;
    bool secondSwitch = true;

    // Highlight by subsystem names (plates, cavities; parts by their plates).
    void SetSelection(const CVmSubsystemTable& names) override;
    void SetDefaultColors() override;
    void UpdateAllViews(int hint) override;
    const std::set<std::string>& Highlighted() const { return highlighted_; }

    void SetFrame(CTRELVA3DModelFrame* frame) { frame_ = frame; }
    CTRELVA3DModelFrame* GetFrame() const { return frame_; }
    void OnFileClose();

private:
    CTRELVA3DModelFrame* frame_ = nullptr;
    std::set<std::string> highlighted_;
};

class CTRELVA3DModelFrame : public framework::ChildFrame {
    Q_OBJECT
public:
    CTRELVA3DModelFrame();
    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;
    void OnCheck1158(bool on);
    void OnCheck1159(bool on);
    void OnLanguageChanged() override;

private:
    bool BuildBar();
    CTRELVA3DModelDoc* doc_ = nullptr;
    QWidget* bar_ = nullptr;
};

class CTRELVA3DModelView : public framework::View {
    Q_OBJECT
public:
    CTRELVA3DModelView();
    CTRELVA3DModelDoc* GetDocument() const;
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;

    // Turning (degrees) and zoom (1 = the model fits the window).
    void SetRotation(double yaw, double pitch);
    double Yaw() const { return yaw_; }
    double Pitch() const { return pitch_; }
    void SetZoom(double zoom);
    double Zoom() const { return zoom_; }
    void FitToWindow();
    // Where a model point lands in the window.
    QPointF Project(double x, double y, double z) const;

    static const QColor kPlateColour;
    static const QColor kCavityColour;
    static const QColor kHighlightColour;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Frame3 {
        double cx, cy, cz, scale;
    };
    Frame3 Fit() const;
    void Rotate(double& x, double& y, double& z) const;

    double yaw_ = -35.0;
    double pitch_ = 20.0;
    double zoom_ = 1.0;
    QPointF pan_;
    QPoint lastMouse_;
};

namespace shell {
// Registers the 3D window's classes with template 117 (before the templates are made).
void Register3DModelWindow();
}  // namespace shell
