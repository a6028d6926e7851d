#pragma once
// The texts of the Photoshop hand-off: the generated Photoshop script that places a texture on
// the test image, and the two AppleScript programs that probe Photoshop and run that script.
#include <string>
#include <string_view>
#include <vector>

namespace solvane {

// The placement shown in the test studio (the `params` argument of send_to_photoshop).
struct TestParams {
  std::string blend;
  double opacity = 1;
  double scale = 1;
  double rotate = 0;
  double offsetX = 0;
  double offsetY = 0;
  bool invert = false;
  bool desaturate = false;
  bool flipH = false;
  bool flipV = false;
};

inline constexpr std::string_view PHOTOSHOP_BUNDLE_ID = "com.adobe.Photoshop";

// Photoshop's BlendMode name for a blend id ("color-dodge" -> "COLORDODGE"); "NORMAL" for
// anything unknown (the match is exact and case-sensitive).
std::string_view photoshop_blend_name(std::string_view blend);

// The shortest decimal text that reads back as `v`, never in exponent notation, without a
// fraction part when whole, with a minus sign for any negative value (negative zero too).
std::string script_number(double v);

// `text` as a JavaScript string literal: JSON escaping, plus U+2028 and U+2029 escaped.
std::string script_string(std::string_view text);

// Fills each "{}" of `tmpl` with the next value, in one left-to-right pass, so a value's own
// text is never read as a placeholder. Missing values leave "{}" in place.
std::string fill_placeholders(std::string_view tmpl, const std::vector<std::string>& values);

// The Photoshop script for one send. Paths and the title are plain texts here.
std::string photoshop_script(std::string_view base, std::string_view texture, std::string_view title,
                             const TestParams& params);
// "tell application id ... do javascript \"app.version\"" with a time-out of `timeout_s` seconds.
std::string probe_applescript(int timeout_s);
// Reads the script file at `script_path` (written as a JSON string literal) and runs it in
// Photoshop with a time-out of 300 seconds.
std::string run_applescript(std::string_view script_path);

}  // namespace solvane
