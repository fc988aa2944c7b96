#pragma once
// The plain window a result template opens until its family registers its
// own classes: the window's title and the current process, refreshed on the
// project-changed hint like a real result view.

#include "platform/framework/View.h"
#include "shell/CTRELVADataDoc.h"

class QLabel;

namespace shell {

template <class Base>
class PlaceholderDoc : public Base {};

// The ST(In)-panel TL placeholder: a keyed result document with the two keys.
class PlaceholderStTlDoc : public CTRELVADataGraphDoc, public CStTlDataKeys {};

class PlaceholderView : public framework::View {
    Q_OBJECT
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

// The placeholder classes of a template id.
struct WindowClasses;
WindowClasses PlaceholderClasses(int templateId);

}  // namespace shell
