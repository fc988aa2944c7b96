/*
 * Turns a case's edge notes into one message in the user's language. Each note becomes one line
 * from its kind's language string, filled with the band frequency, the item and the formatted
 * values. The lines are joined with newlines, put into the notes template together with the case
 * name, and followed by a blank line and the what-to-do text. Every string is read through the
 * CalcServices passed in, so a test can supply its own texts.
 */
#include "engine/calc/EdgeNotes.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CalcServices.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

namespace calc {

namespace {

// Joins with a comma and a space and adds no leading separator, e.g. {"Roof", "Floor"} gives
// "Roof, Floor"; an empty list gives "".
std::string Names(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string Line(CalcServices& services, const EdgeNote& note)
{
    // %g drops trailing zeros, e.g. a band of 1000.0 prints as 1000.
    const std::string frequency = CFormat("%g", note.frequency);
    // %.4g keeps four significant digits, e.g. 0.0123456 prints as 0.01235.
    const std::string asked = CFormat("%.4g", note.asked);
    const std::string used = CFormat("%.4g", note.used);
    const std::string capped = Names(note.subsystems);
    switch (note.kind) {
    case EdgeNote::Kind::Damping: {
        const resources::FormatArg args[] = {frequency, note.item, asked, used};
        return resources::FormatText(services.LanguageString(IDS_EDGE_DAMPING), args);
    }
    case EdgeNote::Kind::Absorption: {
        const resources::FormatArg args[] = {frequency, note.item, asked, used};
        return resources::FormatText(services.LanguageString(IDS_EDGE_ABSORPTION), args);
    }
    case EdgeNote::Kind::Tl: {
        // A TL (dB) shows two decimals, e.g. 35.5 becomes "35.50", and it has no used value
        // because the case keeps the value asked.
        const resources::FormatArg args[] = {frequency, note.item, CFormat("%.2f", note.asked), capped};
        return resources::FormatText(services.LanguageString(IDS_EDGE_TL), args);
    }
    case EdgeNote::Kind::Il: {
        // An IL also names the cavity it is towards, which is placed between the item and the
        // value.
        const resources::FormatArg args[] = {frequency, note.item, note.towards, CFormat("%.2f", note.asked), capped};
        return resources::FormatText(services.LanguageString(IDS_EDGE_IL), args);
    }
    case EdgeNote::Kind::LeakWidth: {
        const resources::FormatArg args[] = {frequency, note.item, asked, capped};
        return resources::FormatText(services.LanguageString(IDS_EDGE_LEAK_WIDTH), args);
    }
    }
    // Reached only by a Kind value outside the listed ones; such a note gives an empty line.
    return std::string();
}

}  // namespace

std::string FormatEdgeNotes(CalcServices& services, const std::string& caseName, const std::vector<EdgeNote>& notes)
{
    // With no notes there is no message at all, not an empty template.
    if (notes.empty()) return std::string();
    std::string lines;
    for (const EdgeNote& note : notes) lines += (lines.empty() ? "" : "\n") + Line(services, note);
    const resources::FormatArg args[] = {caseName, lines};
    return resources::FormatText(services.LanguageString(IDS_EDGE_NOTES), args) + "\n\n" +
           services.LanguageString(IDS_EDGE_WHAT_TO_DO);
}

}  // namespace calc
