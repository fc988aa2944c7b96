// Installs the dialogs of this folder as the shell's dialog services; called
// by the program before CTRELVAApp::InitInstance.
#pragma once

namespace dialogs {
void InstallDialogs();
}
