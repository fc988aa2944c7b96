// The TRELVA desktop program.

#include "dialogs/InstallDialogs.h"
#include "shell/CTRELVAApp.h"
#include "windows/RegisterWindowClasses.h"

#include <QApplication>

#include <clocale>

#include <signal.h>

int main(int argc, char** argv)
{
    // What a starting script may have left behind: an ignored SIGCHLD (the
    // kernel would reap the helper processes before they are waited for) and
    // blocked signals, inherited through exec.
    ::signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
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
