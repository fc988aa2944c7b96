#pragma once
// The plain window a result template opens in a test program that links no
// window family: the window's title and the current process, refreshed on
// the project-changed hint like a real result view.

#include "platform/framework/View.h"
#include "shell/CTRELVADataDoc.h"

class QLabel;

namespace shelltest {

template <class Base>
class PlaceholderDoc : public Base {};

// The ST(In)-panel TL placeholder: a keyed result document with the two keys.
class PlaceholderStTlDoc : public CTRELVADataGraphDoc, public CStTlDataKeys {};

class PlaceholderView : public framework::View {
public:
    PlaceholderView();
    void OnInitialUpdate() override;
    void OnUpdate(framework::View* sender, long hint, void* hintObject) override;
    // How often the view reloaded its document on the project-changed hint.
    int RefreshCount() const { return refreshes_; }

private:
    void ShowState();
    QLabel* label_;
    int refreshes_ = 0;
};

// Gives every result template that no family registered the placeholder
// classes (before the application registers its templates).
void RegisterPlaceholderWindows();

}  // namespace shelltest
