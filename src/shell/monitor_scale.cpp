/*
 * Turns an effective DPI into a monitor scale percentage, and decides from the screen size and
 * that scale whether to draw at native resolution.
 */
#include "shell/monitor_scale.h"

namespace rodent {

int MonitorScaleFromDpi(int effective_dpi) {
  if (effective_dpi <= 96) return 100;
  switch (effective_dpi) {
    case 120: return 125;
    case 144: return 144;
    case 168: return 168;
    case 192: return 192;
    default: return 100;
  }
}

bool WantsNativeResolution(int screen_width, int screen_height, int monitor_scale) {
  // For example, 1920 by 1080 at scale 144 qualifies, but at 125 it does not.
  return screen_width < 1400 || screen_height < 800 ||
         (screen_width == 1920 && screen_height == 1080 && monitor_scale > 125);
}

}  // namespace rodent
