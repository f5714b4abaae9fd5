#pragma once

#include <string_view>

// The report window's settings that every toolkit shares. Positions and sizes are in twips (1/1440
// inch, 15 to a pixel at 96 dots per inch); the controls are placed within the client area.
namespace MainMod {

struct TwipsRect {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr TwipsRect kClientArea = {2880, 2640, 7365, 4005};  // on the screen
inline constexpr TwipsRect kStatusRect = {30, 45, 7260, 3390};
inline constexpr TwipsRect kCommand1Rect = {2820, 3555, 1440, 405};

inline constexpr int kTwipsPerInch = 1440;

inline constexpr std::string_view kCommand1Caption = "E X I T";

}  // namespace MainMod
