#include "platform/automation/DispParams.h"

#include <algorithm>

namespace automation {

DispParams DispParams::FromPositional(std::vector<Variant> inOrder) {
  DispParams p;
  p.args = std::move(inOrder);
  std::reverse(p.args.begin(), p.args.end());
  return p;
}

std::vector<Variant> DispParams::Positional() const { return {args.rbegin(), args.rend()}; }

}  // namespace automation
