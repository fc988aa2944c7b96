#include "shell/CTRELVAFrame.h"

#include "platform/framework/Document.h"

#include <QCloseEvent>

// The project closes through the File menu or with the program, never with its tab.
CTRELVAFrame::CTRELVAFrame() = default;

void CTRELVAFrame::closeEvent(QCloseEvent* event)
{
    // Only the program closes the project window (with its document).
    if (GetDocument() && !GetDocument()->IsClosing()) {
        event->ignore();
        return;
    }
    framework::ChildFrame::closeEvent(event);
}
