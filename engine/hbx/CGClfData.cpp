#include "engine/hbx/CGClfData.h"

#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/LineReader.h"

namespace {

// A quoted name line without its first and last characters (the quotes). A
// line of one character gives an empty name rather than a bad cut.
std::string Unquote(const std::string& line)
{
    return line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
}

}  // namespace

CGClfGroup::CGClfGroup(std::string name, CMElement* parent) : CMElement(std::move(name), parent, ET_CLF_GROUP) {}

std::unique_ptr<CMElement> CGClfGroup::Clone() const { return std::unique_ptr<CMElement>(new CGClfGroup(*this)); }

CGClfData::CGClfData(CMElement* parent, int domainType, double firstFreq, double lastFreq)
    : CMElement("Global CLFs", parent, ET_GLOBAL_CLFS), domain_(domainType), first_(firstFreq), last_(lastFreq)
{
}

std::unique_ptr<CMElement> CGClfData::Clone() const { return std::unique_ptr<CMElement>(new CGClfData(*this)); }

bool CGClfData::ReadText(elements::LineReader& in)
{
    const COctaveManager bands(domain_, first_, last_);
    std::string line;
    if (!in.ReadLine(line) || line.empty())
        return false;
    SetName(Unquote(line));
    ReadClfFunc(this, bands, in);
    while (in.ReadLine(line) && !line.empty()) {
        CGClfGroup* group = FindOrAddGroup(Unquote(line));
        ReadClfFunc(group, bands, in);
    }
    return true;
}

void CGClfData::ReadClfFunc(CMElement* parent, const COctaveManager& bands, elements::LineReader& in)
{
    for (;;) {
        auto clf = std::make_unique<CVmClfFunc>("", "", "", bands.GetFreqCount(), parent, kClfFunctionType);
        if (!clf->Import(in))
            return;
        clf->SetDataIndexes(bands.GetFrequencies());
        parent->AddChild(std::move(clf));
    }
}

CGClfGroup* CGClfData::FindGroupExact(const std::string& name) const
{
    // Only groups count: the CLF functions carry empty names and must never
    // be taken for a group of an empty name.
    return static_cast<CGClfGroup*>(FindOneChild(ET_CLF_GROUP, std::string_view(name), true));
}

CGClfGroup* CGClfData::FindGroup(const std::string* name, bool tryMirrored) const
{
    if (!name)
        return nullptr;
    std::string plain = *name;
    CGfxUtil::RemoveWaveSign(plain);
    if (CGClfGroup* group = FindGroupExact(plain))
        return group;
    if (!tryMirrored)
        return nullptr;
    std::string mirrored = *name;
    if (!CGfxUtil::GetSymmetricSubsystem(mirrored))
        return nullptr;
    CGfxUtil::RemoveWaveSign(mirrored);
    return FindGroupExact(mirrored);
}

CGClfGroup* CGClfData::FindCommonGroup() const { return FindGroup(std::string(kCommonGroupName), false); }

CGClfGroup* CGClfData::FindOrAddGroup(const std::string& name)
{
    if (CGClfGroup* group = FindGroup(name, false))
        return group;
    std::string plain = name;
    CGfxUtil::RemoveWaveSign(plain);
    return AddChild(std::make_unique<CGClfGroup>(plain, this));
}
