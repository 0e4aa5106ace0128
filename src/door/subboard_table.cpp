// The door's subboard table, one per door context.
#include "door/subboard_table.h"

#include "common/door_context.h"

namespace owlgate {

SubboardTable& CallerTable() { return DoorContext::Current().Get<SubboardTable>(); }

}  // namespace owlgate
