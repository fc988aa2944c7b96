#pragma once
// The two errors an automation call raises in its caller, and the record in
// which a server describes an error across the object boundary.
//
// Inside this layer errors travel as exceptions; across an IDispatch boundary
// (Invoke, GetIDsOfNames, the wire) they travel as HRESULT + ExcepInfo and are
// raised again on the client side (see docs/automation.md, "Error boundaries").

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/automation/OleTypes.h"

namespace automation {

// What a server reports with DISP_E_EXCEPTION.
struct ExcepInfo {
  std::uint16_t wCode = 0;
  HRESULT scode = 0;
  std::string source;
  std::string description;
  std::string helpFile;
  std::uint32_t helpContext = 0;
};

// A failed call or a failed coercion: the HRESULT alone.
class OleException : public std::runtime_error {
 public:
  explicit OleException(HRESULT hr);
  OleException(HRESULT hr, const std::string& what);
  HRESULT hr() const noexcept { return hr_; }

 private:
  HRESULT hr_;
};

// An error the server (or a client-side check) describes in full.
class DispatchException : public std::runtime_error {
 public:
  DispatchException(std::uint16_t wCode, std::string description, HRESULT scode = 0,
                    std::string source = {}, std::string helpFile = {},
                    std::uint32_t helpContext = 0);
  explicit DispatchException(const ExcepInfo& info);

  std::uint16_t wCode;
  HRESULT scode;
  std::string source;
  std::string description;
  std::string helpFile;
  std::uint32_t helpContext;

  ExcepInfo ToExcepInfo() const;
};

// The message text of a result code ("0x80020005 type mismatch").
std::string DescribeHResult(HRESULT hr);

}  // namespace automation
