#pragma once
// The argument list of one automation call: arguments addressed by their
// position in the member's parameter list (0 is the first) and stored in
// slot count - 1 - position, the reverse order Invoke expects.

#include <cstdint>
#include <string>

#include "platform/automation/DispParams.h"

class CDispParams : public automation::DispParams {
public:
    CDispParams() = default;
    // `count` empty (VT_EMPTY) arguments.
    explicit CDispParams(int count);
    virtual ~CDispParams();

    // 0 clears every argument and empties the list; on an empty list it
    // makes `count` empty arguments. (Resizing a list that holds arguments
    // is done the same way: the list is cleared first.)
    void SetArgCount(int count);
    int GetArgCount() const { return static_cast<int>(args.size()); }

    void SetShortArg(int position, std::int16_t value);  // VT_I2
    void SetLongArg(int position, std::int32_t value);   // VT_I4
    // VT_BOOL: any non-zero value is sent as -1, zero as 0.
    void SetBoolArg(int position, int value);
    // VT_BSTR; a null text gives a null string (distinct from "").
    void SetStringArg(int position, const char* text);
    void SetStringArg(int position, const std::string& text);
    // The common setter: clears the slot, then stores the value with its type.
    void SetArg(int position, const automation::Variant& value);

    // Releases a string held in the slot (it becomes VT_EMPTY); other values
    // are left as they are.
    void ClearArg(int position);
    void ClearArgs();

private:
    automation::Variant& Slot(int position);
};

// A property put names its value DISPID_PROPERTYPUT; any other call names
// nothing.
void PreparePropertyPutArgs(automation::DispParams& params, std::uint16_t flags);
