#pragma once
// The program's face on the desktop: the name its desktop entry, its window
// and its icons share, and the icon itself, drawn with the screen's own fill
// and line operations in the EGA colours.

#include <cstdint>
#include <vector>

namespace vesko {

// The desktop entry's id (nl.vesko.Vesko.desktop), the icons' name and the
// window's class, by which a task bar matches the window to its entry.
inline constexpr const char* desktop_id = "nl.vesko.Vesko";
// The name in the window's title and the entry's Name.
inline constexpr const char* program_title = "Vesko";

// The sizes the icon is drawn at, for the window and the installed icons.
inline constexpr int icon_sizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int smallest_icon = 16, largest_icon = 256;

// The icon at size x size pixels (smallest_icon .. largest_icon) as colour
// numbers, row by row; each size drawn afresh rather than scaled, so that
// the small ones stay crisp.
std::vector<std::uint8_t> draw_icon(int size);

}  // namespace vesko
