#include "shell/CTRELVAFrame.h"

#include "platform/framework/Document.h"

#include <QCloseEvent>

CTRELVAFrame::CTRELVAFrame()
{
    // Caption and sizing border only: the project closes through the File menu.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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
