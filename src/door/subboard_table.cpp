// The process-wide subboard table.
#include "door/subboard_table.h"

namespace owlgate {

SubboardTable& Table() {
  static SubboardTable table;
  return table;
}

}  // namespace owlgate
