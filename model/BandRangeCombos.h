#pragma once
// The pair of band-range combo boxes several dialogs and the project window
// carry (control 1108 "from", 1109 "to"), as the common band-range functions
// see them. The GUI implements it over the dialog's own widgets; the model
// fills and reads them without knowing any widget.

#include <string>

namespace model {

class BandRangeCombos {
 public:
  static constexpr int kFromCombo = 1108;
  static constexpr int kToCombo = 1109;

  virtual ~BandRangeCombos() = default;

  // Whether the dialog has the combo box of that control id.
  virtual bool HasCombo(int id) const = 0;
  // Removes every item.
  virtual void ResetContent(int id) = 0;
  // Appends an item with its text and its item data.
  virtual void AddItem(int id, const std::string& text, int data) = 0;
  virtual int GetCount(int id) const = 0;
  virtual int GetItemData(int id, int index) const = 0;
  // The selected item, -1 for none.
  virtual int GetCurSel(int id) const = 0;
  virtual void SetCurSel(int id, int index) = 0;
};

}  // namespace model
