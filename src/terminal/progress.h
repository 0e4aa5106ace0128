// The progress bar shown while a packet is built and while replies are
// imported.
//
// The bar is at most 40 cells wide. With ANSI it is first drawn as a frame of
// empty cells and the cursor is moved back onto the first cell; each step
// that brings round(steps * scale) above the cells drawn so far prints one
// full block "\xDB" in the current colour (scale = width / total <= 1, so a
// step prints at most one block). Without ANSI only the blocks are printed.
#ifndef OWLGATE_TERMINAL_PROGRESS_H_
#define OWLGATE_TERMINAL_PROGRESS_H_

#include <cstdint>

namespace owlgate {

// Starts a bar of `total` steps. A total of 0 or less draws an empty frame
// and no step ever prints.
void StartProgressFor(int32_t total);
void StepProgress();
// Cells printed so far (for tests and callers that finish the bar).
int32_t ProgressCellsDrawn();

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_PROGRESS_H_
