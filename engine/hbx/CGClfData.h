#pragma once
// The global CLFs of an HSEA model: the top-level CLF functions and the named
// groups of CLF functions (one per structure-borne source, and the group
// "Common Global CLFs"), read from the last section of the HSEA export text
// (docs/hsea-text.md). Never stored in the project file.

#include <string>

#include "model/ProjectTypes.h"
#include "platform/bands/COctaveManager.h"
#include "platform/elements/CMElement.h"

namespace elements {
class LineReader;
}

// Element type of the CLF functions the reader makes.
inline constexpr int kClfFunctionType = 36;

class CGClfGroup : public CMElement {
public:
    static constexpr const char* kClassName = "CGClfGroup";
    CGClfGroup(std::string name, CMElement* parent);
    std::string_view ClassName() const override { return kClassName; }

protected:
    CGClfGroup(const CGClfGroup&) = default;
    std::unique_ptr<CMElement> Clone() const override;
};

class CGClfData : public CMElement {
public:
    static constexpr const char* kClassName = "CGClfData";
    static constexpr const char* kCommonGroupName = "Common Global CLFs";

    // Named "Global CLFs" until ReadText renames it.
    CGClfData(CMElement* parent, int domainType, double firstFreq, double lastFreq);

    int GetDomainType() const { return domain_; }
    double GetFirstFrequency() const { return first_; }
    double GetLastFrequency() const { return last_; }

    // Reads the section: the quoted name line, the top-level CLF functions,
    // then quoted group lines each followed by its CLF functions, up to an
    // empty line or the end. False for a missing or empty first line; a
    // damaged section raises elements::TextFormatError.
    bool ReadText(elements::LineReader& in);
    // Reads CLF functions into `parent` until the next line is not one.
    static void ReadClfFunc(CMElement* parent, const COctaveManager& bands, elements::LineReader& in);

    // The group of that name (wave sign removed), or, when allowed and none
    // is found, the group of the left/right mirrored name; null when none.
    CGClfGroup* FindGroup(const std::string* name, bool tryMirrored) const;
    CGClfGroup* FindGroup(const std::string& name, bool tryMirrored) const { return FindGroup(&name, tryMirrored); }
    CGClfGroup* FindCommonGroup() const;
    CGClfGroup* FindOrAddGroup(const std::string& name);

    std::string_view ClassName() const override { return kClassName; }

protected:
    CGClfData(const CGClfData&) = default;
    std::unique_ptr<CMElement> Clone() const override;

private:
    CGClfGroup* FindGroupExact(const std::string& name) const;

    int domain_;
    double first_;
    double last_;
};
