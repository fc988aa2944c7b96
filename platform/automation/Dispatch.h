#pragma once
// The automation object interface (an IDispatch in the manner of OLE) and the
// reference that holds one.
//
// Every object reached by automation, whether it lives in this process or in
// a server process behind a socket, is an IDispatch: members are looked up by
// name (GetIDsOfNames) and invoked by id with flags and positional arguments.
// No call of this interface throws: failures are HRESULTs and, for errors the
// object describes itself, an ExcepInfo (DISP_E_EXCEPTION).

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/automation/OleTypes.h"

namespace automation {

class Variant;
struct DispParams;
struct ExcepInfo;

class IDispatch {
 public:
  virtual std::uint32_t AddRef() noexcept = 0;
  virtual std::uint32_t Release() noexcept = 0;

  // The id of the member called `name` (compared case-insensitively by our
  // servers); DISP_E_UNKNOWNNAME and id DISPID_UNKNOWN when there is none.
  virtual HRESULT GetIDsOfNames(const std::string& name, DISPID& id) noexcept = 0;

  // Calls member `id`. `params` holds the arguments in reverse order (see
  // DispParams). `result` may be null when no result is wanted. On
  // DISP_E_EXCEPTION `excep` (when given) describes the error; on a type or
  // count error `argErr` (when given) receives the index into params.args of
  // the offending argument.
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                         ExcepInfo* excep, std::uint32_t* argErr) noexcept = 0;

 protected:
  virtual ~IDispatch() = default;
};

// Intrusive counted base for objects that implement IDispatch; a new object
// starts with one reference, which MakeDispatch adopts.
class RefCountedDispatch : public IDispatch {
 public:
  std::uint32_t AddRef() noexcept override { return ++refs_; }
  std::uint32_t Release() noexcept override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<std::uint32_t> refs_{1};
};

// A counted reference to an IDispatch. Copy adds a reference, destruction
// releases it.
class DispatchRef {
 public:
  DispatchRef() = default;
  // Takes a new reference on p (AddRef).
  explicit DispatchRef(IDispatch* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  DispatchRef(const DispatchRef& o) : DispatchRef(o.p_) {}
  DispatchRef(DispatchRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  DispatchRef& operator=(DispatchRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~DispatchRef() { reset(); }

  // Takes over a reference the caller owns (no AddRef).
  static DispatchRef Adopt(IDispatch* p) {
    DispatchRef r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  IDispatch* Detach() noexcept { return std::exchange(p_, nullptr); }
  void reset() noexcept {
    if (IDispatch* p = std::exchange(p_, nullptr)) p->Release();
  }

  IDispatch* get() const noexcept { return p_; }
  IDispatch* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  friend bool operator==(const DispatchRef& a, const DispatchRef& b) { return a.p_ == b.p_; }

 private:
  IDispatch* p_ = nullptr;
};

// Makes a new counted object and returns the one reference to it.
template <class T, class... A>
DispatchRef MakeDispatch(A&&... args) {
  return DispatchRef::Adopt(new T(std::forward<A>(args)...));
}

}  // namespace automation
