#include "platform/automation/DispatchObject.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace automation {
namespace {

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Checks the named arguments: a put names its value DISPID_PROPERTYPUT, other
// calls name nothing.
HRESULT CheckNamedArgs(const DispParams& params, bool isPut) {
  if (isPut) {
    const bool ok = params.namedArgs.size() == 1 && params.namedArgs[0] == DISPID_PROPERTYPUT &&
                    params.Count() >= 1;
    return ok ? S_OK : DISP_E_PARAMNOTFOUND;
  }
  return params.namedArgs.empty() ? S_OK : DISP_E_NONAMEDARGS;
}

// Checks the count and coerces the arguments to the declared types. On a
// type error `argErr` gets the offending argument's index in params.args.
HRESULT CoerceArgs(const DispParams& params, const std::vector<VARTYPE>& types,
                   std::size_t optional, Args& out, std::uint32_t* argErr) {
  const std::size_t n = params.Count();
  const std::size_t required = types.size() - optional;
  if (n < required || n > types.size()) return DISP_E_BADPARAMCOUNT;
  out.clear();
  for (std::size_t pos = 0; pos < types.size(); ++pos) {
    if (pos >= n) {
      out.push_back(Variant::Missing());
      continue;
    }
    const Variant& given = params.AtPosition(pos);
    if (given.IsMissing()) {
      if (pos < required) {
        if (argErr) *argErr = static_cast<std::uint32_t>(n - 1 - pos);
        return DISP_E_PARAMNOTOPTIONAL;
      }
      out.push_back(given);
      continue;
    }
    Variant coerced;
    if (const HRESULT hr = VariantChangeType(coerced, given, types[pos]); FAILED(hr)) {
      if (argErr) *argErr = static_cast<std::uint32_t>(n - 1 - pos);
      return hr;
    }
    out.push_back(std::move(coerced));
  }
  return S_OK;
}

HRESULT RunMember(const MemberEntry& m, std::uint16_t flags, DispParams& params, Variant* result,
                  std::uint32_t* argErr) {
  // A put by reference has no meaning for these members (none takes an
  // object by reference): flags of it alone name none of method, get or put.
  const bool isPut = (flags & DISPATCH_PROPERTYPUT) != 0;
  if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT)) == 0) return DISP_E_MEMBERNOTFOUND;
  if (const HRESULT hr = CheckNamedArgs(params, isPut); FAILED(hr)) return hr;
  Args args;
  if (isPut) {
    if (!m.isProperty) return DISP_E_MEMBERNOTFOUND;
    if (!m.put) throw SetNotSupported();
    std::vector<VARTYPE> types = m.params;
    types.push_back(m.result);
    if (const HRESULT hr = CoerceArgs(params, types, 0, args, argErr); FAILED(hr)) return hr;
    m.put(args);
    return S_OK;
  }
  // Methods answer a property get too, and properties a method call, as
  // script clients send either.
  if (const HRESULT hr = CoerceArgs(params, m.params, m.optionalTrailing, args, argErr); FAILED(hr))
    return hr;
  Variant r = m.get(args);
  if (!result) return S_OK;
  if (m.result == VT_EMPTY) {
    *result = Variant();
    return S_OK;
  }
  Variant coerced;
  if (const HRESULT hr = VariantChangeType(coerced, r, m.result); FAILED(hr)) return hr;
  *result = std::move(coerced);
  return S_OK;
}

}  // namespace

DispatchTable& DispatchTable::Method(std::string name, DISPID id, std::vector<VARTYPE> params,
                                     VARTYPE result, Handler handler, std::size_t optionalTrailing) {
  MemberEntry e;
  e.name = std::move(name);
  e.dispid = id;
  e.params = std::move(params);
  e.optionalTrailing = std::min(optionalTrailing, e.params.size());
  e.result = result;
  e.get = std::move(handler);
  members_.push_back(std::move(e));
  return *this;
}

DispatchTable& DispatchTable::Property(std::string name, DISPID id, std::vector<VARTYPE> indexParams,
                                       VARTYPE type, Handler getter, Handler setter) {
  MemberEntry e;
  e.name = std::move(name);
  e.dispid = id;
  e.isProperty = true;
  e.params = std::move(indexParams);
  e.result = type;
  e.get = std::move(getter);
  e.put = std::move(setter);
  members_.push_back(std::move(e));
  return *this;
}

const MemberEntry* DispatchTable::FindByName(const std::string& name) const {
  for (const auto& m : members_) {
    if (SameNameNoCase(m.name, name)) return &m;
  }
  return nullptr;
}

const MemberEntry* DispatchTable::FindById(DISPID id) const {
  for (const auto& m : members_) {
    if (m.dispid == id) return &m;
  }
  return nullptr;
}

HRESULT InvokeFromTable(const DispatchTable& table, DISPID id, std::uint16_t flags,
                        DispParams& params, Variant* result, ExcepInfo* excep,
                        std::uint32_t* argErr) noexcept {
  // The automation entry: nothing a handler throws passes this frame.
  try {
    const MemberEntry* m = table.FindById(id);
    if (!m || !m->get) return DISP_E_MEMBERNOTFOUND;
    return RunMember(*m, flags, params, result, argErr);
  } catch (const DispatchException& e) {
    if (excep) *excep = e.ToExcepInfo();
    return DISP_E_EXCEPTION;
  } catch (const OleException& e) {
    return e.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    if (excep) *excep = ExcepInfo{0, E_FAIL, {}, e.what(), {}, 0};
    return DISP_E_EXCEPTION;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT DispatchObject::GetIDsOfNames(const std::string& name, DISPID& id) noexcept {
  const MemberEntry* m = table_.FindByName(name);
  id = m ? m->dispid : DISPID_UNKNOWN;
  return m ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchObject::Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                               ExcepInfo* excep, std::uint32_t* argErr) noexcept {
  return InvokeFromTable(table_, id, flags, params, result, excep, argErr);
}

DispatchException SetNotSupported() {
  return DispatchException(0, "Set not supported.", CTL_E_SETNOTSUPPORTED);
}

void ThrowDispatchError(std::uint16_t code, const std::string& description) {
  throw DispatchException(code, description);
}

}  // namespace automation
