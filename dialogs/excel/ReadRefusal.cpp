#include "dialogs/excel/ReadRefusal.h"

#include "model/FileRefusal.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/system/TextCut.h"
#include "platform/system/UserFile.h"
#include "platform/workbook/WorkbookFile.h"
#include "platform/workbook/WorkbookLimits.h"
#include "platform/workbook/WorkbookReader.h"
#include "resources/resource.h"

#include <cstdint>
#include <new>

namespace dialogs::excel {

namespace {

// The headline naming the file, then why, "Nothing was changed." and what to do.
ReadRefusal Refusal(const std::string& path, const QString& why, int toDo) {
    ReadRefusal refusal;
    refusal.body = framework::MessageText(IDS_WORKBOOK_REFUSAL, {why.toStdString(), framework::MessageText(toDo).toStdString()});
    refusal.text = framework::MessageText(IDS_WORKBOOK_CANNOT_READ, {path}) + QLatin1Char('\n') + refusal.body;
    return refusal;
}

// A message of its own, whole.
ReadRefusal Whole(const QString& text) {
    ReadRefusal refusal;
    refusal.text = text;
    return refusal;
}

// A limit of the file, in the user's words with its number: the line of
// the limit's own in the table of lines (the reader's English words when
// the bundle has none).
QString LimitWhy(workbook::Limit limit) {
    const workbook::LimitRow& row = workbook::LimitOf(limit);
    const std::int64_t number = row.megabytes ? row.most >> 20 : row.most;
    const QStringList lines = framework::LoadString(IDS_WORKBOOK_WHY_PAST_LIMIT).split(QLatin1Char('\n'));
    const int at = static_cast<int>(limit);
    if (at < lines.size() && lines[at].contains(QLatin1String("%s")))
        return framework::FormatMessage(lines[at], {std::to_string(number)});
    return QString::fromStdString(workbook::LimitReason(limit));
}

// What the file is, by what the parse found.
ReadRefusal RefusedWhole(const workbook::RefusedError& e, const std::string& path) {
    using Why = workbook::RefusedError::Why;
    const auto said = [](int id) { return framework::MessageText(id); };
    switch (e.why()) {
        case Why::Empty: return Refusal(path, said(IDS_WORKBOOK_WHY_EMPTY), IDS_WORKBOOK_DO_SAVE_AS);
        case Why::NotAWorkbook: return Refusal(path, said(IDS_WORKBOOK_WHY_NOT_WORKBOOK), IDS_WORKBOOK_DO_SAVE_AS);
        case Why::CutShort: return Refusal(path, said(IDS_WORKBOOK_WHY_CUT_SHORT), IDS_WORKBOOK_DO_FINISH_SAVE);
        case Why::Unread:
            return Refusal(path, framework::MessageText(IDS_WORKBOOK_WHY_UNREAD, {e.detail()}),
                           IDS_WORKBOOK_DO_MAKE_READABLE);
        case Why::Damaged: break;
    }
    // The reader's own words for the damage: they may quote the file at any length.
    return Refusal(path, framework::MessageText(IDS_WORKBOOK_WHY_DAMAGED_AS, {text::CutForMessage(e.detail(), 1000)}),
                   IDS_WORKBOOK_DO_RESAVE);
}

// A reader process that could not finish.
ReadRefusal Unfinished(const workbook::UnreadableError& e) {
    using Reason = workbook::UnreadableError::Reason;
    using workbook::Limit;
    const auto bound = [](Limit limit) { return std::to_string(workbook::Most(limit)); };
    switch (e.reason()) {
        case Reason::NoReader:
            return Whole(framework::MessageText(IDS_WORKBOOK_NO_READER, {e.path(), workbook::ReaderExecutable()}));
        case Reason::Stopped: return Whole(framework::MessageText(IDS_WORKBOOK_STOPPED, {e.path()}));
        case Reason::Memory:
            return Refusal(e.path(),
                           framework::MessageText(IDS_WORKBOOK_TOO_LARGE,
                                                  {std::to_string(workbook::Most(Limit::ReaderMemory) >> 20)}),
                           IDS_WORKBOOK_DO_SMALLER);
        case Reason::Time:
            return Refusal(e.path(), framework::MessageText(IDS_WORKBOOK_TOO_SLOW, {bound(Limit::ReaderSeconds)}),
                           IDS_WORKBOOK_DO_SMALLER);
        case Reason::Stalled:
            return Refusal(e.path(), framework::MessageText(IDS_WORKBOOK_WHY_STALLED, {bound(Limit::ReaderStall)}),
                           IDS_WORKBOOK_DO_READ_AGAIN);
        case Reason::Damaged: break;
    }
    return Refusal(e.path(), framework::MessageText(IDS_WORKBOOK_DAMAGED), IDS_WORKBOOK_DO_RESAVE);
}

// A file the program's own check refused before any reader ran (no regular
// file, larger than a workbook may be, not to be opened), or one whose cells
// do not fit in the program's memory: the file check's message, then what to do.
ReadRefusal NotRead(const sys::UserFileError& e) {
    using Reason = sys::UserFileError::Reason;
    int toDo = IDS_WORKBOOK_DO_MAKE_READABLE;
    if (e.reason() == Reason::TooLarge) toDo = IDS_WORKBOOK_DO_SMALLER;
    else if (e.reason() == Reason::NotRegular) toDo = IDS_WORKBOOK_DO_CHOOSE_FILE;
    else if (e.reason() == Reason::OutOfMemory) toDo = IDS_WORKBOOK_DO_FREE_MEMORY;
    return Whole(QString::fromStdString(model::FileRefusalText(e)) + QLatin1Char('\n') + framework::MessageText(toDo));
}

}  // namespace

ReadRefusal ReadRefusalOf(const std::exception_ptr& error, const std::string& path) {
    try {
        std::rethrow_exception(error);
    } catch (const workbook::EncryptedError& e) {
        // The file read may be the one the user saved beside the export (an ods).
        ReadRefusal refusal = Whole(framework::MessageText(IDS_WORKBOOK_ENCRYPTED, {e.path().empty() ? path : e.path()}));
        refusal.encrypted = true;
        return refusal;
    } catch (const workbook::UnreadableError& e) {
        return Unfinished(e);
    } catch (const workbook::FileRefusedError& e) {
        return NotRead(e.refusal());
    } catch (const workbook::LimitError& e) {
        return Refusal(path, LimitWhy(e.limit()), IDS_WORKBOOK_DO_SMALLER);
    } catch (const workbook::RefusedError& e) {
        return RefusedWhole(e, path);
    } catch (const workbook::Error& e) {
        return RefusedWhole(workbook::RefusedError(workbook::RefusedError::Why::Damaged, path, e.what()), path);
    } catch (const std::bad_alloc&) {
        return NotRead(sys::UserFileError(sys::UserFileError::Reason::OutOfMemory, path,
                                          static_cast<std::uint64_t>(workbook::kMaxWorkbookFileBytes)));
    }
}

ReadRefusal GoneRefusal(const std::string& path) {
    return Refusal(path, framework::MessageText(IDS_WORKBOOK_WHY_GONE), IDS_WORKBOOK_DO_EXPORT_AGAIN);
}

}  // namespace dialogs::excel
