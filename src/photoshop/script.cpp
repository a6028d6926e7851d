/*
 * Builds the three texts sent to Photoshop by filling "{}" placeholders in fixed templates: a
 * JavaScript script that places the texture on the opened image, an AppleScript probe, and an
 * AppleScript runner that reads the script file and executes it. Values reach the JavaScript only
 * through script_string, script_number and flag, so each one lands as a literal. photoshop_script
 * passes its thirteen values in the order the placeholders appear, so a placeholder added to
 * SCRIPT_TEMPLATE needs a value at the same position.
 */
#include "photoshop/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "json/json_writer.h"

namespace solvane {
namespace {

// The placed layer is first sized to cover the image, then multiplied by P.scale. For a 2000x1000
// image and a 1000x1000 texture, k = max(2, 1) * 1 * 100 = 200 percent, and negative percentages
// mirror it for the flips. Its centre then moves to the image centre plus the offsets, which are
// fractions of the width and height. Ruler units are restored in finally even when a step throws.
constexpr std::string_view SCRIPT_TEMPLATE = R"JS((function () {
var BASE = {}, TEX = {}, NAME = {};
var P = { scale: {}, rot: {}, ox: {}, oy: {}, opacity: {}, flipH: {}, flipV: {}, invert: {}, desat: {} };
app.displayDialogs = DialogModes.NO;
var units = app.preferences.rulerUnits;
app.preferences.rulerUnits = Units.PIXELS;
try {
  var doc = app.open(new File(BASE));
  var d = new ActionDescriptor();
  d.putPath(charIDToTypeID("null"), new File(TEX));
  d.putEnumerated(charIDToTypeID("FTcs"), charIDToTypeID("QCSt"), charIDToTypeID("Qcsa"));
  executeAction(charIDToTypeID("Plc "), d, DialogModes.NO);
  var L = doc.activeLayer;
  L.name = NAME;
  var W = doc.width.as("px"), H = doc.height.as("px");
  var b = L.bounds;
  var lw = b[2].as("px") - b[0].as("px"), lh = b[3].as("px") - b[1].as("px");
  var k = Math.max(W / lw, H / lh) * P.scale * 100;
  L.resize(P.flipH ? -k : k, P.flipV ? -k : k, AnchorPosition.MIDDLECENTER);
  if (P.rot) L.rotate(P.rot, AnchorPosition.MIDDLECENTER);
  b = L.bounds;
  var cx = (b[0].as("px") + b[2].as("px")) / 2, cy = (b[1].as("px") + b[3].as("px")) / 2;
  L.translate(W / 2 + P.ox * W - cx, H / 2 + P.oy * H - cy);
  L.blendMode = BlendMode.{};
  L.opacity = P.opacity * 100;
  function clipped(kind) {
    var a = new ActionDescriptor(), r = new ActionReference(), o = new ActionDescriptor();
    r.putClass(stringIDToTypeID("adjustmentLayer"));
    a.putReference(charIDToTypeID("null"), r);
    o.putBoolean(stringIDToTypeID("group"), true);
    o.putClass(charIDToTypeID("Type"), stringIDToTypeID(kind));
    a.putObject(charIDToTypeID("Usng"), stringIDToTypeID("adjustmentLayer"), o);
    executeAction(charIDToTypeID("Mk  "), a, DialogModes.NO);
  }
  if (P.desat) clipped("blackAndWhite");
  if (P.invert) clipped("invert");
  doc.activeLayer = L;
} finally {
  app.preferences.rulerUnits = units;
}
return "ok";
})();)JS";

constexpr std::string_view PROBE_TEMPLATE = R"AS(tell application id "{}"
  with timeout of {} seconds
    do javascript "app.version"
  end timeout
end tell)AS";

// The script file's path goes in as a double-quoted literal, and the file is read as UTF-8 text.
constexpr std::string_view RUN_TEMPLATE = "set js to read (POSIX file {}) as \u00ABclass utf8\u00BB\n"
                                          "tell application id \"{}\"\n"
                                          "  activate\n"
                                          "  with timeout of 300 seconds\n"
                                          "    do javascript js\n"
                                          "  end timeout\n"
                                          "end tell";

// Maps blend ids to the names that follow "BlendMode." in the script, found by a linear scan.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> BLEND_NAMES = {{
    {"normal", "NORMAL"},
    {"darken", "DARKEN"},
    {"multiply", "MULTIPLY"},
    {"color-burn", "COLORBURN"},
    {"linear-burn", "LINEARBURN"},
    {"lighten", "LIGHTEN"},
    {"screen", "SCREEN"},
    {"color-dodge", "COLORDODGE"},
    {"linear-dodge", "LINEARDODGE"},
    {"overlay", "OVERLAY"},
    {"soft-light", "SOFTLIGHT"},
    {"hard-light", "HARDLIGHT"},
    {"difference", "DIFFERENCE"},
    {"exclusion", "EXCLUSION"},
}};

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

std::string flag(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string_view photoshop_blend_name(std::string_view blend) {
  for (const auto& [id, name] : BLEND_NAMES)
    if (id == blend) return name;
  return "NORMAL";
}

std::string script_number(double v) {
  // These are JavaScript's names for the non-finite values, since to_chars would write "nan" and
  // "inf".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  // 400 characters hold the longest fixed-notation form of any double, so to_chars never runs out
  // of room.
  std::array<char, 400> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), res.ptr);
}

std::string script_string(std::string_view text) {
  // U+2028 and U+2029 may stand raw in JSON strings but end a line in older JavaScript source,
  // which would break the literal, so they are escaped after quoting.
  std::string literal = json::quote(text);
  literal = replace_all(std::move(literal), "\u2028", "\\u2028");
  return replace_all(std::move(literal), "\u2029", "\\u2029");
}

std::string fill_placeholders(std::string_view tmpl, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(tmpl.size() + 256);
  size_t next = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // A lone "{" is copied as is, and values beyond the last placeholder are ignored.
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

std::string photoshop_script(std::string_view base, std::string_view texture, std::string_view title,
                             const TestParams& p) {
  // Holds P.scale to 0.01 to 50 times the cover size and the layer opacity to 0 to 100 percent.
  // Rotation and offsets go in as given.
  const double scale = std::clamp(p.scale, 0.01, 50.0);
  const double opacity = std::clamp(p.opacity, 0.0, 1.0);
  return fill_placeholders(SCRIPT_TEMPLATE, {
                                                script_string(base),
                                                script_string(texture),
                                                script_string(title),
                                                script_number(scale),
                                                script_number(p.rotate),
                                                script_number(p.offsetX),
                                                script_number(p.offsetY),
                                                script_number(opacity),
                                                flag(p.flipH),
                                                flag(p.flipV),
                                                flag(p.invert),
                                                flag(p.desaturate),
                                                std::string(photoshop_blend_name(p.blend)),
                                            });
}

std::string probe_applescript(int timeout_s) {
  return fill_placeholders(PROBE_TEMPLATE, {std::string(PHOTOSHOP_BUNDLE_ID), std::to_string(timeout_s)});
}

std::string run_applescript(std::string_view script_path) {
  return fill_placeholders(RUN_TEMPLATE, {json::quote(script_path), std::string(PHOTOSHOP_BUNDLE_ID)});
}

}  // namespace solvane
