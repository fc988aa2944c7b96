#pragma once
// The base of every table view of the result windows: a grid with the
// language's table font, four prepared cell styles, a refill on the
// project-changed hint and Copy (57634), which puts the text of WriteText on
// the clipboard.
//
// A family lays out the grid in SetupGrid (one-row-per-band tables call
// SetupFrequencyTable with their headers), writes the values in FillGrid
// (SetValueCell) and names the copied text in WriteText (most tables:
// WriteDocumentText, the document's export).

#include "platform/framework/View.h"
#include "platform/grid/CellStyle.h"

#include <QFont>
#include <QStringList>

#include <functional>
#include <optional>

class CTRELVADataDoc;

namespace archive {
class Archive;
}
namespace grid {
class GridView;
}

// The table font as the language bundle describes it: a face name (string
// 2137), a height in tenths of a point and a character set (the number in
// string 2136).
struct TableLogFont {
    QString faceName;
    int pointSizeTenths = 90;
    int charSet = 0;
};

class CTRELVATableView : public framework::View {
    Q_OBJECT
public:
    CTRELVATableView();
    ~CTRELVATableView() override;

    // The grid's options (the user may widen columns but not rows, select
    // only ranges of cells); then the framework's initial update, which fills
    // nothing.
    void OnInitialUpdate() override;
    // Hint 9216 from another sender only: the document refreshes, the grid is
    // laid out and filled again from scratch. Guarded.
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;
    // The headings from the string catalogue follow the new language: the
    // grid is laid out and filled again from what the document holds. Guarded.
    void OnLanguageChanged() override;

    virtual void SetupGrid() = 0;
    virtual void FillGrid() = 0;
    // The text Copy puts on the clipboard; nothing by default.
    virtual void WriteText(archive::Archive& ar);

    grid::GridView& Grid() const { return *grid_; }
    const TableLogFont& GetLogFont() const { return logFont; }
    CTRELVADataDoc* GetDataDoc() const;

    // Makes the clipboard unavailable to every table (tests of message 2114).
    static void SetClipboardFailsForTesting(bool fails);

protected:
    // Copy: WriteText into a memory archive, the text on the clipboard, 2124;
    // 2114 and nothing copied when the clipboard cannot be had.
    void OnEditCopy();
    // The document-export form of WriteText: the result document's own text.
    void WriteDocumentText(archive::Archive& ar);

    // The table of one row per band: the headers over the value columns,
    // "Hz" and the band frequencies in the right-aligned header column; the
    // header column 50 wide, the first value column 70, the others wide
    // enough for their header (up to 76).
    void SetupFrequencyTable(const QStringList& headers);
    // Widens every value column whose numbers would be cut off to the widest
    // of them (run after each refill; columns are never narrowed).
    void FitColumnsToNumbers();
    // A value cell: the value in the family's printf format, empty when missing.
    void SetValueCell(int row, int col, std::optional<double> value, const char* format);

    TableLogFont logFont;
    QFont gridFont;
    grid::CellStyle headerStyle;  // header row and column
    grid::CellStyle textStyle;    // read-only text, left-aligned
    grid::CellStyle valueStyle;   // read-only values, right-aligned
    grid::CellStyle editStyle;    // cells the user types numbers into

private:
    // Lays the grid out and fills it again, after a refresh of the document or not.
    void Refill(bool refreshDocument);

    grid::GridView* grid_;
};
