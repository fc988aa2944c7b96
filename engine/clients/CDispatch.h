#pragma once
// A late-bound client of one automation object. Every call looks its member
// up by name (no id is cached), invokes it as a property get or a method with
// positional typed arguments, and coerces the result to the type asked for.
//
// Failure handling: no object held, or a member name the object does not
// know, is silent: nothing is invoked and the typed getter returns its
// initial value (0, 0.0, "", null, false). An error the server describes
// arrives as automation::DispatchException (code, source, description, help
// file, help context, scode); any other failure of the call or of the result
// coercion as automation::OleException with its HRESULT. Neither is caught
// here: the step that made the call catches it.

#include <cstdint>
#include <string>

#include "engine/clients/CDispParams.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

class CDispatch {
public:
    CDispatch() = default;
    // Takes over the reference `dispatch` carries (no AddRef).
    CDispatch(automation::IDispatch* dispatch, bool autoRelease);
    // The same object with one more reference, auto-release on.
    CDispatch(const CDispatch& other);
    CDispatch& operator=(const CDispatch& other);
    virtual ~CDispatch();

    automation::IDispatch* GetIDispatch() const { return m_lpDispatch; }
    bool IsNull() const { return m_lpDispatch == nullptr; }
    // Takes over a reference (auto-release as given), releasing the old one.
    void AttachDispatch(automation::IDispatch* dispatch, bool autoRelease = true);
    // Gives up the pointer without releasing it.
    automation::IDispatch* DetachDispatch();
    // Releases the reference when auto-release is on; holds nothing after.
    void ReleaseDispatch();

    // The member's id, or -1 when no object is held or the lookup fails.
    automation::DISPID GetDispID(const char* name) const;

    // The one invoke: see the failure handling above. `result` points to the
    // storage of `resultType` (std::int16_t, std::int32_t, float, double,
    // std::string, automation::IDispatch* (one reference passed to the
    // caller), int for VT_BOOL (1/0), automation::Variant for VT_VARIANT).
    virtual void InvokeHelper(automation::DISPID id, std::uint16_t flags, automation::DispParams* params,
                              automation::VARTYPE resultType, void* result);

    // By-id layer: DISPATCH_PROPERTYGET / DISPATCH_METHOD; a null record
    // means the empty list.
    void GetPropertyByID(automation::DISPID id, automation::DispParams* params, std::int32_t* result);
    void GetPropertyByID(automation::DISPID id, automation::DispParams* params, double* result);
    void GetPropertyByID(automation::DISPID id, automation::DispParams* params, std::string* result);
    void GetPropertyByID(automation::DISPID id, automation::DispParams* params, automation::IDispatch** result);
    void GetPropertyByID(automation::DISPID id, automation::DispParams* params, bool* result);
    void GetPropertyByID(automation::DISPID id, automation::DispParams* params, automation::Variant* result);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params, std::int32_t* result);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params, double* result);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params, std::string* result);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params, automation::IDispatch** result);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params, bool* result);
    void InvokeMethodByID(automation::DISPID id, automation::DispParams* params, automation::Variant* result);

    // By-name layer.
    template <class T>
    void GetProperty(const char* name, automation::DispParams* params, T* result) {
        GetPropertyByID(GetDispID(name), params, result);
    }
    void InvokeMethod(const char* name, automation::DispParams* params = nullptr) {
        InvokeMethodByID(GetDispID(name), params);
    }
    template <class T>
    void InvokeMethod(const char* name, automation::DispParams* params, T* result) {
        InvokeMethodByID(GetDispID(name), params, result);
    }

    // Typed getters: the initial value when nothing is called.
    std::int32_t GetLongProperty(const char* name, automation::DispParams* params = nullptr);
    double GetDoubleProperty(const char* name, automation::DispParams* params = nullptr);
    std::string GetStringProperty(const char* name, automation::DispParams* params = nullptr);
    // The caller owns the returned reference (wrap it in a CDispatch at once).
    automation::IDispatch* GetDispatchProperty(const char* name, automation::DispParams* params = nullptr);
    bool GetBoolProperty(const char* name, automation::DispParams* params = nullptr);
    std::int32_t CallLongMethod(const char* name, automation::DispParams* params = nullptr);
    double CallDoubleMethod(const char* name, automation::DispParams* params = nullptr);
    std::string CallStringMethod(const char* name, automation::DispParams* params = nullptr);
    automation::IDispatch* CallDispatchMethod(const char* name, automation::DispParams* params = nullptr);
    bool CallBoolMethod(const char* name, automation::DispParams* params = nullptr);
    automation::Variant CallVariantMethod(const char* name, automation::DispParams* params = nullptr);

protected:
    automation::IDispatch* m_lpDispatch = nullptr;
    bool m_bAutoRelease = true;
};
