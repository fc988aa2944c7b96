#include "engine/clients/CDispatch.h"

#include <utility>

#include "platform/automation/OleException.h"

using namespace automation;

CDispatch::CDispatch(IDispatch* dispatch, bool autoRelease)
    : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}

CDispatch::CDispatch(const CDispatch& other) : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(true) {
    if (m_lpDispatch) m_lpDispatch->AddRef();
}

CDispatch& CDispatch::operator=(const CDispatch& other) {
    if (this == &other) return *this;
    // The other's pointer gains a reference before the old one is released,
    // so holding the same object already (perhaps without owning it) ends
    // with one owned reference, never a dangling one.
    IDispatch* incoming = other.m_lpDispatch;
    if (incoming) incoming->AddRef();
    ReleaseDispatch();
    m_lpDispatch = incoming;
    m_bAutoRelease = true;
    return *this;
}

CDispatch::~CDispatch() { ReleaseDispatch(); }

void CDispatch::AttachDispatch(IDispatch* dispatch, bool autoRelease) {
    ReleaseDispatch();
    m_lpDispatch = dispatch;
    m_bAutoRelease = autoRelease;
}

IDispatch* CDispatch::DetachDispatch() { return std::exchange(m_lpDispatch, nullptr); }

void CDispatch::ReleaseDispatch() {
    IDispatch* p = std::exchange(m_lpDispatch, nullptr);
    if (p && m_bAutoRelease) p->Release();
}

DISPID CDispatch::GetDispID(const char* name) const {
    if (!m_lpDispatch || !name) return DISPID_UNKNOWN;
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(m_lpDispatch->GetIDsOfNames(name, id))) return DISPID_UNKNOWN;
    return id;
}

void CDispatch::InvokeHelper(DISPID id, std::uint16_t flags, DispParams* params, VARTYPE resultType, void* result) {
    if (!m_lpDispatch || id == DISPID_UNKNOWN) return;
    DispParams empty;
    DispParams& record = params ? *params : empty;
    Variant answer;
    ExcepInfo excep;
    std::uint32_t argErr = static_cast<std::uint32_t>(-1);
    const bool wantResult = resultType != VT_EMPTY && result != nullptr;
    const HRESULT hr = m_lpDispatch->Invoke(id, flags, record, wantResult ? &answer : nullptr, &excep, &argErr);
    if (FAILED(hr)) {
        if (hr != DISP_E_EXCEPTION) throw OleException(hr);
        throw DispatchException(excep);
    }
    if (!wantResult) return;
    if (resultType != VT_VARIANT) {
        Variant coerced;
        const HRESULT chr = VariantChangeType(coerced, answer, resultType);
        if (FAILED(chr)) throw OleException(chr);
        answer = std::move(coerced);
    }
    switch (resultType) {
        case VT_I2: *static_cast<std::int16_t*>(result) = answer.i2(); break;
        case VT_I4: *static_cast<std::int32_t*>(result) = answer.i4(); break;
        case VT_ERROR: *static_cast<std::int32_t*>(result) = answer.scode(); break;
        case VT_R4: *static_cast<float*>(result) = answer.r4(); break;
        case VT_R8: *static_cast<double*>(result) = answer.r8(); break;
        case VT_BSTR: *static_cast<std::string*>(result) = answer.str(); break;
        case VT_DISPATCH: *static_cast<IDispatch**>(result) = DispatchRef(answer.dispatch()).Detach(); break;
        case VT_BOOL: *static_cast<int*>(result) = answer.boolValue() != 0 ? 1 : 0; break;
        case VT_VARIANT: *static_cast<Variant*>(result) = std::move(answer); break;
        default: break;
    }
}

namespace {

template <class T>
constexpr VARTYPE ResultTypeOf() {
    if constexpr (std::is_same_v<T, std::int32_t>) return VT_I4;
    else if constexpr (std::is_same_v<T, double>) return VT_R8;
    else if constexpr (std::is_same_v<T, std::string>) return VT_BSTR;
    else if constexpr (std::is_same_v<T, IDispatch*>) return VT_DISPATCH;
    else return VT_VARIANT;
}

template <class T>
void CallByID(CDispatch& d, DISPID id, std::uint16_t flags, DispParams* params, T* result) {
    DispParams empty;
    DispParams* record = params ? params : &empty;
    PreparePropertyPutArgs(*record, flags);
    if constexpr (std::is_same_v<T, bool>) {
        int value = *result ? 1 : 0;
        d.InvokeHelper(id, flags, record, VT_BOOL, &value);
        *result = value != 0;
    } else {
        d.InvokeHelper(id, flags, record, ResultTypeOf<T>(), result);
    }
}

template <class T>
T Typed(CDispatch& d, const char* name, DispParams* params, std::uint16_t flags, T initial) {
    T result = std::move(initial);
    CallByID(d, d.GetDispID(name), flags, params, &result);
    return result;
}

}  // namespace

void CDispatch::GetPropertyByID(DISPID id, DispParams* p, std::int32_t* r) { CallByID(*this, id, DISPATCH_PROPERTYGET, p, r); }
void CDispatch::GetPropertyByID(DISPID id, DispParams* p, double* r) { CallByID(*this, id, DISPATCH_PROPERTYGET, p, r); }
void CDispatch::GetPropertyByID(DISPID id, DispParams* p, std::string* r) { CallByID(*this, id, DISPATCH_PROPERTYGET, p, r); }
void CDispatch::GetPropertyByID(DISPID id, DispParams* p, IDispatch** r) { CallByID(*this, id, DISPATCH_PROPERTYGET, p, r); }
void CDispatch::GetPropertyByID(DISPID id, DispParams* p, bool* r) { CallByID(*this, id, DISPATCH_PROPERTYGET, p, r); }
void CDispatch::GetPropertyByID(DISPID id, DispParams* p, Variant* r) { CallByID(*this, id, DISPATCH_PROPERTYGET, p, r); }

void CDispatch::InvokeMethodByID(DISPID id, DispParams* params) {
    DispParams empty;
    DispParams* record = params ? params : &empty;
    PreparePropertyPutArgs(*record, DISPATCH_METHOD);
    InvokeHelper(id, DISPATCH_METHOD, record, VT_EMPTY, nullptr);
}
void CDispatch::InvokeMethodByID(DISPID id, DispParams* p, std::int32_t* r) { CallByID(*this, id, DISPATCH_METHOD, p, r); }
void CDispatch::InvokeMethodByID(DISPID id, DispParams* p, double* r) { CallByID(*this, id, DISPATCH_METHOD, p, r); }
void CDispatch::InvokeMethodByID(DISPID id, DispParams* p, std::string* r) { CallByID(*this, id, DISPATCH_METHOD, p, r); }
void CDispatch::InvokeMethodByID(DISPID id, DispParams* p, IDispatch** r) { CallByID(*this, id, DISPATCH_METHOD, p, r); }
void CDispatch::InvokeMethodByID(DISPID id, DispParams* p, bool* r) { CallByID(*this, id, DISPATCH_METHOD, p, r); }
void CDispatch::InvokeMethodByID(DISPID id, DispParams* p, Variant* r) { CallByID(*this, id, DISPATCH_METHOD, p, r); }

std::int32_t CDispatch::GetLongProperty(const char* n, DispParams* p) { return Typed<std::int32_t>(*this, n, p, DISPATCH_PROPERTYGET, 0); }
double CDispatch::GetDoubleProperty(const char* n, DispParams* p) { return Typed<double>(*this, n, p, DISPATCH_PROPERTYGET, 0.0); }
std::string CDispatch::GetStringProperty(const char* n, DispParams* p) { return Typed<std::string>(*this, n, p, DISPATCH_PROPERTYGET, {}); }
IDispatch* CDispatch::GetDispatchProperty(const char* n, DispParams* p) { return Typed<IDispatch*>(*this, n, p, DISPATCH_PROPERTYGET, nullptr); }
bool CDispatch::GetBoolProperty(const char* n, DispParams* p) { return Typed<bool>(*this, n, p, DISPATCH_PROPERTYGET, false); }
std::int32_t CDispatch::CallLongMethod(const char* n, DispParams* p) { return Typed<std::int32_t>(*this, n, p, DISPATCH_METHOD, 0); }
double CDispatch::CallDoubleMethod(const char* n, DispParams* p) { return Typed<double>(*this, n, p, DISPATCH_METHOD, 0.0); }
std::string CDispatch::CallStringMethod(const char* n, DispParams* p) { return Typed<std::string>(*this, n, p, DISPATCH_METHOD, {}); }
IDispatch* CDispatch::CallDispatchMethod(const char* n, DispParams* p) { return Typed<IDispatch*>(*this, n, p, DISPATCH_METHOD, nullptr); }
bool CDispatch::CallBoolMethod(const char* n, DispParams* p) { return Typed<bool>(*this, n, p, DISPATCH_METHOD, false); }
Variant CDispatch::CallVariantMethod(const char* n, DispParams* p) { return Typed<Variant>(*this, n, p, DISPATCH_METHOD, Variant()); }
