#pragma once
// The maker's template classes: a template built as one of these has its
// menu, accelerators and document string reloaded when the language bundle
// is switched; a plain DocTemplate keeps what it loaded at registration.

#include "platform/framework/DocTemplate.h"

class CVmMultiDocTemplate : public framework::DocTemplate {
public:
    using framework::DocTemplate::DocTemplate;
    bool ReloadsOnLanguageChange() const override { return true; }
};

// The templates of the windows opened on the one main document.
class CMSDITemplate : public CVmMultiDocTemplate {
public:
    using CVmMultiDocTemplate::CVmMultiDocTemplate;
};

// The same role for single-document templates (the system builds none).
class CVmSingleDocTemplate : public framework::DocTemplate {
public:
    using framework::DocTemplate::DocTemplate;
    bool ReloadsOnLanguageChange() const override { return true; }
};
