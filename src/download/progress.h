// The progress bar and the packet-full box shown while a packet is built
// (also used by the reply import), and the two-digit number text of the
// packet dates.
//
// The bar is at most 40 cells wide. With ANSI it is first drawn as a frame of
// empty cells and the cursor is moved back onto the first cell; each step
// that brings round(steps * scale) above the cells drawn so far prints one
// full block "\xDB" in the current colour (scale = width / total <= 1, so a
// step prints at most one block). Without ANSI only the blocks are printed.
#ifndef OWLGATE_DOWNLOAD_PROGRESS_H_
#define OWLGATE_DOWNLOAD_PROGRESS_H_

#include <cstdint>
#include <string>

namespace owlgate {

// Starts the packing bar: total = table Count + the NewCount of every entry
// offered for packing.
void StartProgress();
// Starts a bar of `total` steps (the reply import's bar). A total of 0 or
// less draws an empty frame and no step ever prints.
void StartProgressFor(int32_t total);
void StepProgress();
// Cells printed so far (for tests and callers that finish the bar).
int32_t ProgressCellsDrawn();

// The "Maximum Packet size reached!" box with the caller's MaxPacketSizeK.
void ShowPacketFull();

// Decimal text of the byte v, zero-filled to three digits ("007", "042").
std::string ThreeDigits(uint8_t v);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PROGRESS_H_
