#include "workflows/register.h"

namespace vozor {

void register_workflow_handlers(AppContext& /*ctx*/) {}

}  // namespace vozor
