#include "model/FileRefusal.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "model/ModelContext.h"
#include "model/ProjectFile.h"
#include "platform/archive/Archive.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

namespace model {

namespace {

// What the file is, in the program's language.
std::string KindShown(sys::UserFileError::Kind kind) {
  using Kind = sys::UserFileError::Kind;
  int id = 0;
  switch (kind) {
    case Kind::Folder: id = IDS_FILE_KIND_FOLDER; break;
    case Kind::NamedPipe: id = IDS_FILE_KIND_PIPE; break;
    case Kind::Device: id = IDS_FILE_KIND_DEVICE; break;
    case Kind::Socket: id = IDS_FILE_KIND_SOCKET; break;
    case Kind::SizeUnknown: id = IDS_FILE_KIND_SIZE_UNKNOWN; break;
    case Kind::None: break;
  }
  const std::string text = id ? Context().Services().LanguageString(id) : std::string();
  return text.empty() ? sys::KindText(kind) : text;
}

// The system's reason for `errnum`, in the program's language where it is
// one a save meets; the system's own text otherwise.
std::string SystemReasonText(int errnum) {
  AppServices& services = Context().Services();
  int id = 0;
  switch (errnum) {
    case EACCES:
    case EPERM: id = IDS_SYSTEM_WHY_DENIED; break;
    case EROFS: id = IDS_SYSTEM_WHY_READ_ONLY_FS; break;
    case ENOSPC: id = IDS_SYSTEM_WHY_NO_SPACE; break;
    case EDQUOT: id = IDS_SYSTEM_WHY_QUOTA; break;
    case ENOENT:
    case ENOTDIR: id = IDS_SYSTEM_WHY_MISSING; break;
    case ELOOP: id = IDS_SYSTEM_WHY_LOOP; break;
    case ENAMETOOLONG: id = IDS_SYSTEM_WHY_NAME_TOO_LONG; break;
    default: break;
  }
  const std::string system = std::strerror(errnum);
  if (id) return services.LanguageString(id);
  const std::vector<resources::FormatArg> args{system};
  return resources::FormatText(services.LanguageString(IDS_SYSTEM_WHY_OTHER), args);
}

}  // namespace

namespace {

// Why a save was refused and what the user can do, in the program's language.
struct WriteRefusalLines {
  std::string why;
  int toDo = IDS_SAVE_DO_ELSEWHERE;
};

WriteRefusalLines WriteRefusal(const sys::FileWriteError& refusal) {
  using Stage = sys::FileWriteError::Stage;
  AppServices& services = Context().Services();
  const auto text = [&](int id, std::vector<resources::FormatArg> args = {}) {
    return resources::FormatText(services.LanguageString(id), args);
  };
  WriteRefusalLines lines;
  const int err = refusal.errnum();
  if (refusal.stage() == Stage::ReadOnly) {
    lines.why = text(IDS_SAVE_WHY_READ_ONLY);
    lines.toDo = IDS_SAVE_DO_OTHER_NAME;
  } else if (refusal.stage() == Stage::Refused) {
    lines.why = refusal.kindOf() == sys::UserFileError::Kind::None
                    ? text(IDS_SAVE_WHY_OTHERS_LINK)
                    : text(IDS_SAVE_WHY_NOT_REGULAR, {KindShown(refusal.kindOf())});
    lines.toDo = IDS_SAVE_DO_RENAME;
  } else {
    const std::string reason = SystemReasonText(err);
    if (refusal.folder().empty())
      lines.why = text(IDS_SAVE_WHY_WRITE, {reason});
    else
      lines.why = text(refusal.stage() == Stage::Create ? IDS_SAVE_WHY_FOLDER_CREATE : IDS_SAVE_WHY_FOLDER_REPLACE,
                       {refusal.folder(), reason});
    if (err == ENOSPC || err == EDQUOT)
      lines.toDo = IDS_SAVE_DO_FREE_SPACE;
    else if (!refusal.folder().empty() && (err == EACCES || err == EPERM || err == EROFS))
      lines.toDo = IDS_SAVE_DO_OTHER_FOLDER;
  }
  return lines;
}

}  // namespace

std::string FileWriteRefusalText(const sys::FileWriteError& refusal) {
  AppServices& services = Context().Services();
  const std::string format = services.LanguageString(IDS_SAVE_REFUSED);
  if (format.empty()) return refusal.what();
  const WriteRefusalLines lines = WriteRefusal(refusal);
  return resources::FormatText(
      format, std::vector<resources::FormatArg>{refusal.path(), lines.why, services.LanguageString(lines.toDo)});
}

std::string FileWriteWhyText(const sys::FileWriteError& refusal) {
  if (Context().Services().LanguageString(IDS_SAVE_REFUSED).empty()) return refusal.Reason();
  return WriteRefusal(refusal).why;
}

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
      args.emplace_back(KindShown(refusal.kindOf()));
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

}  // namespace model
