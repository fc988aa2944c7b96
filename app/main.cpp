// The TRELVA desktop program.

#include "dialogs/InstallDialogs.h"
#include "shell/CTRELVAApp.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    // Numbers in files, texts and logs are always written and read in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    dialogs::InstallDialogs();
    CTRELVAApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    const int rc = qt.exec();
    app.ExitInstance();
    return rc;
}
