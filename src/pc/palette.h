#pragma once
// The 16 colours of the EGA's default palette, for every place that turns a
// page of colour numbers into light: the window, the canvas, the PNG files.

#include <array>
#include <cstdint>

namespace vesko {

// Colour number n as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> ega_palette;

}  // namespace vesko
