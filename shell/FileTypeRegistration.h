#pragma once
// Registers the project file type with the desktop: the MIME type of the
// project template's extension and a desktop entry that opens it with this
// program (written only when they changed).

namespace framework {
class DocTemplate;
}

namespace shell {

void RegisterProjectFileType(const framework::DocTemplate& projectTemplate);

}  // namespace shell
