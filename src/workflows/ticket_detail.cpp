#include "workflows/ticket_detail.h"

namespace vozor::workflows {

void register_ticket_detail_handlers(AppContext& ctx) {
    (void)ctx;
}

}  // namespace vozor::workflows
