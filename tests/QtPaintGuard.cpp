// Linked into every test program that draws widgets: a warning of Qt's painting machinery (a
// painter begun outside a paint event, a buffer painted at no size) fails the test during which
// it was printed. Other messages pass on to the handler that was installed before.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previous = nullptr;

void FailOnPaintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg &&
        (text.startsWith(QLatin1String("QPainter")) || text.contains(QLatin1String("inactive painter"))))
        ADD_FAILURE() << "Qt warned while painting: " << text.toStdString();
    if (previous) previous(type, context, text);
    else qt_message_output(type, context, text);
}

const bool installed = [] {
    previous = qInstallMessageHandler(FailOnPaintWarnings);
    return true;
}();

}  // namespace
