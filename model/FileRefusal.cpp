#include "model/FileRefusal.h"

#include <cstring>
#include <vector>

#include "model/ModelContext.h"
#include "model/ProjectFile.h"
#include "platform/archive/Archive.h"
#include "platform/system/UserFile.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

namespace model {

namespace {

// What the file is, in the program's language.
std::string KindText(const sys::UserFileError& refusal) {
  using Kind = sys::UserFileError::Kind;
  int id = 0;
  switch (refusal.kindOf()) {
    case Kind::Folder: id = IDS_FILE_KIND_FOLDER; break;
    case Kind::NamedPipe: id = IDS_FILE_KIND_PIPE; break;
    case Kind::Device: id = IDS_FILE_KIND_DEVICE; break;
    case Kind::Socket: id = IDS_FILE_KIND_SOCKET; break;
    case Kind::SizeUnknown: id = IDS_FILE_KIND_SIZE_UNKNOWN; break;
    case Kind::None: break;
  }
  const std::string text = id ? Context().Services().LanguageString(id) : std::string();
  return text.empty() ? refusal.kind() : text;
}

}  // namespace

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
      args.emplace_back(KindText(refusal));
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

std::string ProjectDamageText(const archive::ArchiveError& damage) {
  AppServices& services = Context().Services();
  const std::string atOffset = services.LanguageString(IDS_ARCHIVE_AT_OFFSET);
  const auto placed = [&](const std::string& what) {
    if (damage.Offset() == archive::kNoOffset) return what;
    const std::vector<resources::FormatArg> args{what, std::to_string(damage.Offset())};
    return resources::FormatText(atOffset, args);
  };
  if (const auto* check = dynamic_cast<const ProjectCheckError*>(&damage); check && !check->Shown().empty())
    return placed(check->Shown());
  // The kinds' strings follow archive::ErrorKind in its order, one each.
  static_assert(IDS_ARCHIVE_FAULT_FIRST + static_cast<int>(archive::ErrorKind::NotSerializable) ==
                IDS_ARCHIVE_FAULT_LAST);
  const int id = IDS_ARCHIVE_FAULT_FIRST + static_cast<int>(damage.Kind());
  const std::string kind = services.LanguageString(id);
  if (kind.empty() || atOffset.empty()) {
    // What was found, without the file's name ("-: " cut off).
    return archive::ArchiveError(damage.Kind(), damage.Offset(), damage.Detail(), "-").what() + 3;
  }
  return placed(kind);
}

std::string NewerProjectText(const NewerProjectError& newer) {
  const std::string format = Context().Services().LanguageString(IDS_PROJECT_FILE_NEWER);
  if (format.empty()) return newer.what();
  const std::vector<resources::FormatArg> args{newer.File(), newer.Found(), newer.Own(), newer.Found()};
  return resources::FormatText(format, args);
}

}  // namespace model
