#include "WidgetTestSupport.h"

#include "platform/framework/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>

namespace widgets_test {

QApplication& App() {
    static int argc = 1;
    static char name[] = "widgets_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool UseLanguage(int languageId) {
    App();
    const QString path = framework::FindBundleFile(framework::BundleFileName(languageId));
    auto bundle = framework::ResourceBundle::Load(path);
    if (!bundle) return false;
    framework::InstallBundle(std::move(bundle));
    return true;
}

QImage Grab(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage();
    QDir().mkpath(QStringLiteral("grabs"));
    image.save(QStringLiteral("grabs/%1.png").arg(name));
    return image;
}

void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace widgets_test
