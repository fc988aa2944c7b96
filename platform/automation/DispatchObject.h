#pragma once
// Server side of automation: an object that answers Invoke from a dispatch
// table, in the manner of a dispatch map.
//
// A derived class fills its table in its constructor:
//
//   Table().Method("OpenProjectFile", 7, {VT_BSTR}, VT_BOOL,
//                  [this](const Args& a) { return Variant::Bool(Open(a[0].str())); });
//   Table().Property("Version", 3, {}, VT_BSTR,
//                    [this](const Args&) { return Variant::String(version_); });
//
// Names match case-insensitively. Before a handler runs, the argument count
// is checked against the declared parameters (trailing optional parameters
// may be left out: they arrive as Variant::Missing()) and every argument is
// coerced to its declared type (VT_VARIANT: as given). Errors go to the
// caller as HRESULTs: DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW with the index of the argument (into DispParams::args),
// DISP_E_MEMBERNOTFOUND for a kind the member does not have. A handler
// reports its own errors by throwing DispatchException (or OleException);
// Invoke catches every exception and never lets one out.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/DispParams.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/OleException.h"
#include "platform/automation/Variant.h"

namespace automation {

using Args = std::vector<Variant>;  // in parameter order, coerced
using Handler = std::function<Variant(const Args&)>;

struct MemberEntry {
  std::string name;
  DISPID dispid = DISPID_UNKNOWN;
  bool isProperty = false;  // a property (get, and put when `put` is set) or a method
  std::vector<VARTYPE> params;   // declared parameter types (index parameters for a property)
  std::size_t optionalTrailing = 0;  // how many of the last params may be left out
  VARTYPE result = VT_EMPTY;     // method result, or the property's type
  Handler get;                   // method handler or property getter
  Handler put;                   // property setter: index params, then the value; may be empty
};

class DispatchTable {
 public:
  DispatchTable& Method(std::string name, DISPID id, std::vector<VARTYPE> params,
                        VARTYPE result, Handler handler, std::size_t optionalTrailing = 0);
  // A property with optional index parameters; without a setter a put raises
  // the "set not supported" error.
  DispatchTable& Property(std::string name, DISPID id, std::vector<VARTYPE> indexParams,
                          VARTYPE type, Handler getter, Handler setter = nullptr);

  const MemberEntry* FindByName(const std::string& name) const;
  const MemberEntry* FindById(DISPID id) const;
  const std::vector<MemberEntry>& Members() const { return members_; }

 private:
  std::vector<MemberEntry> members_;
};

// Runs one Invoke against a table: argument checks, coercion, the handler and
// the result coercion, with every exception turned into HRESULT + ExcepInfo.
HRESULT InvokeFromTable(const DispatchTable& table, DISPID id, std::uint16_t flags,
                        DispParams& params, Variant* result, ExcepInfo* excep,
                        std::uint32_t* argErr) noexcept;

class DispatchObject : public RefCountedDispatch {
 public:
  HRESULT GetIDsOfNames(const std::string& name, DISPID& id) noexcept override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                 ExcepInfo* excep, std::uint32_t* argErr) noexcept override;

 protected:
  DispatchObject() = default;
  DispatchTable& Table() { return table_; }
  const DispatchTable& Table() const { return table_; }

 private:
  DispatchTable table_;
};

// The error a read-only property answers to a put.
DispatchException SetNotSupported();

// Raises the automation error of a server member: DispatchException with the
// error code and the description text (scode 0, no source or help).
[[noreturn]] void ThrowDispatchError(std::uint16_t code, const std::string& description);

}  // namespace automation
