#include "engine/clients/CDispParams.h"

#include <stdexcept>

using automation::Variant;

CDispParams::CDispParams(int count) { SetArgCount(count); }

CDispParams::~CDispParams() { SetArgCount(0); }

void CDispParams::SetArgCount(int count) {
    ClearArgs();
    args.clear();
    namedArgs.clear();
    if (count > 0) args.resize(static_cast<std::size_t>(count));
}

Variant& CDispParams::Slot(int position) {
    if (position < 0 || position >= GetArgCount())
        throw std::out_of_range("argument position " + std::to_string(position) + " outside the list");
    return AtPosition(static_cast<std::size_t>(position));
}

void CDispParams::SetShortArg(int position, std::int16_t value) { SetArg(position, Variant::I2(value)); }
void CDispParams::SetLongArg(int position, std::int32_t value) { SetArg(position, Variant::I4(value)); }
void CDispParams::SetBoolArg(int position, int value) { SetArg(position, Variant::Bool(value != 0)); }

void CDispParams::SetStringArg(int position, const char* text) {
    SetArg(position, text ? Variant::String(text) : Variant::NullString());
}

void CDispParams::SetStringArg(int position, const std::string& text) { SetArg(position, Variant::String(text)); }

void CDispParams::SetArg(int position, const Variant& value) {
    ClearArg(position);
    Slot(position) = value;
}

void CDispParams::ClearArg(int position) {
    // Only owned strings need releasing; other values stay until overwritten.
    Variant& slot = Slot(position);
    if (slot.vt() == automation::VT_BSTR) slot = Variant();
}

void CDispParams::ClearArgs() {
    for (int i = 0; i < GetArgCount(); ++i) ClearArg(i);
}

void PreparePropertyPutArgs(automation::DispParams& params, std::uint16_t flags) {
    params.namedArgs.clear();
    if (flags & (automation::DISPATCH_PROPERTYPUT | automation::DISPATCH_PROPERTYPUTREF))
        params.namedArgs.push_back(automation::DISPID_PROPERTYPUT);
}
