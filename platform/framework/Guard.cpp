#include "platform/framework/Guard.h"

#include "platform/framework/Services.h"

#include <QString>

namespace framework {

void ReportCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const UserException&) {
            // already reported by whoever raised it
        } catch (const std::exception& e) {
            MessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONSTOP);
        } catch (...) {
            MessageBox(QStringLiteral("An unexpected error occurred."), MB_OK | MB_ICONSTOP);
        }
    } catch (...) {
        // reporting itself failed: nothing more can be done safely
    }
}

bool Guarded(const std::function<void()>& work) noexcept {
    try {
        work();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

}  // namespace framework
