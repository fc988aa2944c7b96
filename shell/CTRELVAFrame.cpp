#include "shell/CTRELVAFrame.h"

#include "platform/framework/Document.h"

#include <QCloseEvent>
#include <QScrollArea>

// The project closes through the File menu or with the program, never with its tab.
CTRELVAFrame::CTRELVAFrame() = default;

bool CTRELVAFrame::OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate)
{
    if (!framework::ChildFrame::OnCreateClient(document, docTemplate)) return false;
    QWidget* form = widget();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The form's own controls take the keyboard, never the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    setWidget(scroll);
    scroll->setWidget(form);
    return true;
}

void CTRELVAFrame::closeEvent(QCloseEvent* event)
{
    // Only the program closes the project window (with its document).
    if (GetDocument() && !GetDocument()->IsClosing()) {
        event->ignore();
        return;
    }
    framework::ChildFrame::closeEvent(event);
}
