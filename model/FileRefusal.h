#pragma once
// The user's message, in the program's language, for a file a user named
// that is not read (sys::UserFile): it names the file and says why.

#include <string>

namespace sys {
class UserFileError;
}

namespace model {

// Falls back to the refusal's own English text when no language string is
// installed.
std::string FileRefusalText(const sys::UserFileError& refusal);

}  // namespace model
