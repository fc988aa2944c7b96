#pragma once
// The argument list of one Invoke, laid out as OLE's DISPPARAMS: the
// arguments in reverse order (the last parameter first) and the ids of the
// named arguments (a property put names its value DISPID_PROPERTYPUT).

#include <cstddef>
#include <vector>

#include "platform/automation/OleTypes.h"
#include "platform/automation/Variant.h"

namespace automation {

struct DispParams {
  std::vector<Variant> args;       // args[count - 1 - position]
  std::vector<DISPID> namedArgs;   // ids of the first namedArgs.size() slots

  std::size_t Count() const { return args.size(); }
  // The argument at a parameter position (0 is the first parameter).
  Variant& AtPosition(std::size_t position) { return args[args.size() - 1 - position]; }
  const Variant& AtPosition(std::size_t position) const {
    return args[args.size() - 1 - position];
  }
  // Builds a list from arguments in parameter order.
  static DispParams FromPositional(std::vector<Variant> inOrder);
  // The arguments in parameter order.
  std::vector<Variant> Positional() const;
};

}  // namespace automation
