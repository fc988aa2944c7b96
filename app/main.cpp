// The TRELVA desktop program.

#include "dialogs/InstallDialogs.h"
#include "shell/CTRELVAApp.h"
#include "windows/RegisterWindowClasses.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    // Numbers in files, texts and logs are always written and read in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    dialogs::InstallDialogs();
    // The result windows take over their templates before the application registers them.
    windows::RegisterWindowClasses();
    CTRELVAApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    const int rc = qt.exec();
    app.ExitInstance();
    return rc;
}
