#pragma once
// The monitor scale, a percentage taken from the screen's effective DPI, and
// whether the process should draw at the screen's own resolution.

namespace rodent {

// 96 or less -> 100, 120 -> 125, 144 -> 144, 168 -> 168, 192 -> 192; any
// other value -> 100.
int MonitorScaleFromDpi(int effective_dpi);

// Small screens (width below 1400 or height below 800), and a 1920 by 1080
// screen scaled above 125, are drawn at the screen's own resolution.
bool WantsNativeResolution(int screen_width, int screen_height, int monitor_scale);

}  // namespace rodent
