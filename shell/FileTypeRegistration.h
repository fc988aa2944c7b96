#pragma once
// Registers the project file type with the desktop: a shared-MIME-info
// package for the project template's extension ("application/x-trelva-project"
// for "*.trv") under $XDG_DATA_HOME/mime/packages and a desktop entry under
// $XDG_DATA_HOME/applications that opens such files with this program. Each
// file is written only when its text changed; the MIME database is updated
// after a change when update-mime-database is installed.

#include <QString>

namespace framework {
class DocTemplate;
}

namespace shell {

inline constexpr const char* kProjectMimeType = "application/x-trelva-project";

void RegisterProjectFileType(const framework::DocTemplate& projectTemplate);

// The two texts for a program at `executable` (for tests).
QString ProjectMimePackage(const QString& extension, const QString& description);
QString ProjectDesktopEntry(const QString& name, const QString& executable);

}  // namespace shell
