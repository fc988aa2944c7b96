#include "model/ModelContext.h"

namespace model {

ModelContext& Context() {
  static ModelContext context;
  return context;
}

CTRELVAProject* MainProject() {
  ModelContext& context = Context();
  if (CTRELVAProject* reading = context.ProjectBeingRead()) return reading;
  return context.Services().MainProject();
}

}  // namespace model
