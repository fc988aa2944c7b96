#include "PlaceholderWindows.h"

#include "model/CProcess.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellIds.h"
#include "shell/WindowClasses.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelltest {

PlaceholderView::PlaceholderView() : label_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    setMinimumSize(320, 200);
}

void PlaceholderView::OnInitialUpdate() { ShowState(); }

void PlaceholderView::OnUpdate(framework::View*, long hint, void*)
{
    if (hint == shell::HINT_PROJECT_CHANGED) {
        // RefreshData runs before ShowState so the label reads the reloaded current process; the
        // counter still rises when the document is not a CTRELVADataDoc.
        if (auto* doc = dynamic_cast<CTRELVADataDoc*>(GetDocument())) doc->RefreshData();
        ++refreshes_;
    }
    ShowState();
}

void PlaceholderView::ShowState()
{
    framework::Document* doc = GetDocument();
    // With no document the label starts empty; a document that is not a CTRELVADataDoc shows only
    // its title.
    QString text = doc ? doc->GetTitle() : QString();
    if (auto* data = dynamic_cast<CTRELVADataDoc*>(doc)) {
        if (CProcess* current = data->GetProcess(PROC_CURRENT))
            text += QStringLiteral("\n") + QString::fromStdString(current->GetName());
    }
    label_->setText(text);
}

namespace {

shell::WindowClasses PlaceholderClasses(int templateId)
{
    shell::WindowClasses c;
    c.frame = [] { return new framework::ChildFrame; };
    c.view = [] { return new PlaceholderView; };
    c.viewClass = QStringLiteral("PlaceholderView");
    // IDR_SIPDATA and IDR_PANELDATA share one document type, and any id not listed gets the
    // default graph document.
    switch (templateId) {
    case IDR_3DMODEL:
        c.document = [] { return std::make_unique<PlaceholderDoc<C3DModelDocBase>>(); };
        break;
    case IDR_STTLDATA:
        c.document = [] { return std::make_unique<PlaceholderStTlDoc>(); };
        break;
    case IDR_SIPDATA:
    case IDR_PANELDATA:
        c.document = [] { return std::make_unique<PlaceholderDoc<CDlfDataGraphDoc>>(); };
        break;
    default:
        c.document = [] { return std::make_unique<PlaceholderDoc<CTRELVADataGraphDoc>>(); };
        break;
    }
    return c;
}

}  // namespace

void RegisterPlaceholderWindows()
{
    // Only ids whose classes lack a document factory are filled, so classes a window family set
    // earlier are kept.
    for (int id : CTRELVAApp::TemplateOrder())
        if (id != IDR_TRELVATYPE && !shell::GetWindowClasses(id).document)
            shell::SetWindowClasses(id, PlaceholderClasses(id));
}

}  // namespace shelltest
