#pragma once
// The dispatch objects of the project document, its HBX project group and
// each HBX project. They hold weak references: the document by its serial
// number, the group and the HBX projects found again under the live
// document's project on every call (an HBX project by its own serial). A call
// on an element that is gone (the project was closed or replaced, the HBX
// projects deleted) raises the missing-result error and never touches freed
// memory.
//
// Errors of every member: a bad index or value is error code 3 with string
// 11902 naming the argument (1, 2 or 3); a missing result is code 4 with
// string 11903; a call refused in the program's present state is code 5 with
// the reason as its description.

#include "platform/automation/DispatchObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CTRELVADoc;

namespace shell {

// The largest input-power count a client may ask for, for one HBX project and
// for all HBX projects of the project together.
inline constexpr long kMaxInputPowerCount = 65535;

// The error code of a refused call: changes nobody may discard, a ceiling
// reached, or a message that nobody attending the program could read.
inline constexpr std::uint16_t kRefusedCode = 5;

automation::DispatchRef MakeDocumentDispatch(CTRELVADoc& doc);

// The automation errors of the server's members.
[[noreturn]] void ThrowBadArgument(int argument);
[[noreturn]] void ThrowMissingResult();
[[noreturn]] void ThrowRefused(const std::string& reason);

// A client's call in progress: the messages the program did not show
// meanwhile because nobody attends it. A call that pumps events may serve
// another inside it; a message belongs to the innermost call.
class ClientCall {
public:
    ClientCall();
    ~ClientCall();
    ClientCall(const ClientCall&) = delete;
    ClientCall& operator=(const ClientCall&) = delete;

    // Adds the text to the innermost call (nothing outside a call).
    static void Record(const std::string& text);
    const std::vector<std::string>& NotShown() const { return notShown_; }

private:
    std::vector<std::string> notShown_;
    ClientCall* outer_;
};

// The base of the program's automation objects: every call runs as a
// ClientCall. A member whose failure is FALSE answers it; any other member
// that met a message nobody could read fails with the refused error, the
// messages as its description, so that a client never waits on a user who is
// not there and still learns why.
class ClientDispatchObject : public automation::DispatchObject {
public:
    automation::HRESULT Invoke(automation::DISPID id, std::uint16_t flags, automation::DispParams& params,
                               automation::Variant* result, automation::ExcepInfo* excep,
                               std::uint32_t* argErr) noexcept override;
};

}  // namespace shell
