// PENDING stub: replaced by the caller-list work.
#include "callers/caller_screen.hpp"
namespace callers {
void DrawTitleBar() {}
void DrawMarquee(int, int, int) {}
void ScrollMarqueeLeft() {}
void ScrollMarqueeRight() {}
void DrawKeyBar() {}
void DrawListFrame() {}
void DrawCallerRow(int) {}
void DrawCallerRows() {}
void DrawBar(int) {}
void EraseBar(int) {}
void DrawCallerScreen() {}
}  // namespace callers
