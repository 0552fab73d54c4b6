// The caller-list screen: title bar and marquee, header, caller rows, bar, key bar.
#pragma once

#include <string>

namespace callers {

inline int SelectedRow = 1;
inline int NameOffset = 1;
inline std::string MarqueeText;
inline int MarqueeStart = 1;

void DrawTitleBar();
void DrawMarquee(int foreground, int background, int dash);
void ScrollMarqueeLeft();
void ScrollMarqueeRight();
void DrawKeyBar();
void DrawListFrame();
void DrawCallerRow(int slot);
void DrawCallerRows();
void DrawBar(int row);
void EraseBar(int row);
void DrawCallerScreen();

}  // namespace callers
