#pragma once
// The interactive workflow behind the shell's hooks: the version checks at
// start, the start dialog, a new project and its reconfiguration through the
// project configuration, the step dialogs of the workflow bar, and the
// application's About, latest-version and history-page commands.

class CTRELVAApp;

namespace shell {

// Installs the workflow's hooks, the 3D window's classes and the
// application's commands. Called by the application at the start of its
// initialisation (before the templates are made).
void InstallWorkflow(CTRELVAApp& app);

}  // namespace shell
