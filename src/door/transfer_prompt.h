// The screen every transfer of a packet starts with.
#ifndef OWLGATE_DOOR_TRANSFER_PROMPT_H_
#define OWLGATE_DOOR_TRANSFER_PROMPT_H_

#include <cstdint>
#include <string_view>

namespace owlgate {

// The screen a transfer starts with, for a download and an upload alike:
// "Please begin your <direction> of <file> with <protocol> now." between
// two rules, then `abort_hint`. <protocol> is the name of the caller's
// protocol slot `protocol` (1..4) in the door's configuration.
void ShowBeginTransfer(std::string_view direction, std::string_view file_name, uint8_t protocol,
                       std::string_view abort_hint);

}  // namespace owlgate

#endif  // OWLGATE_DOOR_TRANSFER_PROMPT_H_
