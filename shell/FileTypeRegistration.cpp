#include "shell/FileTypeRegistration.h"

#include "platform/framework/DocTemplate.h"

namespace shell {

void RegisterProjectFileType(const framework::DocTemplate& projectTemplate) { (void)projectTemplate; }

}  // namespace shell
