#include "model/FileRefusal.h"

#include <cstring>
#include <vector>

#include "model/ModelContext.h"
#include "platform/system/UserFile.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

namespace model {

std::string FileRefusalText(const sys::UserFileError& refusal) {
  using Reason = sys::UserFileError::Reason;
  const std::string& path = refusal.path();
  const std::string system = refusal.errnum() ? std::strerror(refusal.errnum()) : "";
  int id = IDS_FILE_READ_FAILED;
  std::vector<resources::FormatArg> args{path};
  switch (refusal.reason()) {
    case Reason::CannotOpen:
      id = IDS_FILE_CANNOT_OPEN;
      args.emplace_back(system);
      break;
    case Reason::NotRegular:
      id = IDS_FILE_NOT_REGULAR;
      break;
    case Reason::TooLarge:
      id = IDS_FILE_TOO_LARGE;
      args.emplace_back(refusal.BoundText());
      break;
    case Reason::ReadFailed:
      args.emplace_back(system);
      break;
    case Reason::OutOfMemory:
      id = IDS_FILE_NO_MEMORY;
      break;
  }
  const std::string format = Context().Services().LanguageString(id);
  if (format.empty()) return refusal.what();
  return resources::FormatText(format, args);
}

}  // namespace model
