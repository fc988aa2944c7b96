#pragma once
// The user's message, in the program's language, for a file a user named
// that is not read (sys::UserFile): it names the file and says why.

#include <string>

namespace archive {
class ArchiveError;
}
namespace sys {
class FileWriteError;
class UserFileError;
}

namespace model {

// Falls back to the refusal's own English text when no language string is
// installed.
std::string FileRefusalText(const sys::UserFileError& refusal);

// The user's message, in the program's language, for a save the writer
// refused (sys::FileWriteError): the file, why (the folder where it is the
// cause, the system's reason) and what to do. The error's own English text
// when no language string is installed.
std::string FileWriteRefusalText(const sys::FileWriteError& refusal);
// Its line saying why, alone.
std::string FileWriteWhyText(const sys::FileWriteError& refusal);

// What a read found wrong in a project file, in the program's language,
// without the file's name: the kind of fault and its offset, or the place
// that a check after the read names (ProjectCheckError). The error's own
// English text when no language string is installed.
std::string ProjectDamageText(const archive::ArchiveError& damage);

}  // namespace model
