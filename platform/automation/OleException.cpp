#include "platform/automation/OleException.h"

#include <cstdio>

namespace automation {
namespace {

const char* HResultText(HRESULT hr) {
  switch (hr) {
    case S_OK: return "success";
    case E_NOTIMPL: return "not implemented";
    case E_POINTER: return "null pointer";
    case E_FAIL: return "unspecified failure";
    case E_UNEXPECTED: return "unexpected failure";
    case E_OUTOFMEMORY: return "out of memory";
    case E_INVALIDARG: return "invalid argument";
    case E_ACCESSDENIED: return "access denied";
    case DISP_E_MEMBERNOTFOUND: return "member not found";
    case DISP_E_PARAMNOTFOUND: return "parameter not found";
    case DISP_E_TYPEMISMATCH: return "type mismatch";
    case DISP_E_UNKNOWNNAME: return "unknown name";
    case DISP_E_NONAMEDARGS: return "does not support named arguments";
    case DISP_E_BADVARTYPE: return "bad variable type";
    case DISP_E_EXCEPTION: return "exception occurred";
    case DISP_E_OVERFLOW: return "out of present range";
    case DISP_E_BADINDEX: return "invalid index";
    case DISP_E_BADPARAMCOUNT: return "invalid number of parameters";
    case DISP_E_PARAMNOTOPTIONAL: return "parameter not optional";
    case REGDB_E_CLASSNOTREG: return "class not registered";
    case CO_E_CLASSSTRING: return "invalid class string";
    case MK_E_UNAVAILABLE: return "operation unavailable";
    case CO_E_SERVER_EXEC_FAILURE: return "server execution failed";
    case RPC_E_SERVER_DIED: return "the server died";
    case RPC_E_INVALID_DATAPACKET: return "invalid data packet";
    case RPC_E_DISCONNECTED: return "the object invoked has disconnected from its clients";
    case RPC_E_SERVERCALL_RETRYLATER: return "the server is busy, try again later";
    case CTL_E_SETNOTSUPPORTED: return "set not supported";
    default: return "error";
  }
}

}  // namespace

std::string DescribeHResult(HRESULT hr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08X ", static_cast<unsigned>(hr));
  return buf + std::string(HResultText(hr));
}

OleException::OleException(HRESULT hr) : std::runtime_error(DescribeHResult(hr)), hr_(hr) {}

OleException::OleException(HRESULT hr, const std::string& what)
    : std::runtime_error(DescribeHResult(hr) + ": " + what), hr_(hr) {}

DispatchException::DispatchException(std::uint16_t code, std::string desc, HRESULT sc,
                                     std::string src, std::string help, std::uint32_t context)
    : std::runtime_error(desc),
      wCode(code),
      scode(sc),
      source(std::move(src)),
      description(std::move(desc)),
      helpFile(std::move(help)),
      helpContext(context) {}

DispatchException::DispatchException(const ExcepInfo& info)
    : DispatchException(info.wCode, info.description, info.scode, info.source, info.helpFile,
                        info.helpContext) {}

ExcepInfo DispatchException::ToExcepInfo() const {
  return ExcepInfo{wCode, scode, source, description, helpFile, helpContext};
}

}  // namespace automation
