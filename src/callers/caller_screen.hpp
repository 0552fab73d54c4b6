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
// How a caller row's fields take their colours: each its own from the colour
// scheme, or all the colours already set (the bar, and a monochrome screen).
enum class FieldColours { Scheme, AsSet };
void DrawCallerRow(int slot, FieldColours use);
void DrawCallerRows();
void DrawBar(int row);
void EraseBar(int row);
void DrawCallerScreen();

}  // namespace callers
