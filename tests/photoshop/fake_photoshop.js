// Runs a generated Photoshop script against a small stand-in for Photoshop's scripting objects
// and prints what the script did as JSON: node fake_photoshop.js <script.jsx>
"use strict";
const fs = require("fs");
const vm = require("vm");

const seen = { actions: [], resize: null, rotate: null, translate: null };
const px = (v) => ({ as: () => v });
const layer = {
  bounds: [px(0), px(0), px(200), px(100)],
  resize(x, y, anchor) { seen.resize = [x, y, anchor]; },
  rotate(a, anchor) { seen.rotate = [a, anchor]; },
  translate(x, y) { seen.translate = [x, y]; },
};
const doc = { width: px(400), height: px(300), activeLayer: layer };
const app = {
  displayDialogs: "ALL",
  preferences: { rulerUnits: "CM" },
  open(file) { seen.base = file.path; seen.unitsWhileOpen = app.preferences.rulerUnits; return doc; },
};
function File(path) { this.path = path; }
function ActionDescriptor() {
  this.putPath = (key, file) => { seen.tex = file.path; };
  this.putEnumerated = () => {};
  this.putReference = () => {};
  this.putBoolean = () => {};
  this.putClass = (key, kind) => { if (key === "Type") seen.actions.push(kind); };
  this.putObject = () => {};
}
function ActionReference() { this.putClass = () => {}; }
const sandbox = {
  app, File, ActionDescriptor, ActionReference,
  DialogModes: { NO: "NO" },
  Units: { PIXELS: "PIXELS" },
  AnchorPosition: { MIDDLECENTER: "MIDDLECENTER" },
  BlendMode: new Proxy({}, { get: (_, name) => "BlendMode." + String(name) }),
  charIDToTypeID: (id) => id,
  stringIDToTypeID: (id) => id,
  executeAction: (id) => { if (id === "Plc ") seen.actions.push("place"); },
};
const result = vm.runInNewContext(fs.readFileSync(process.argv[2], "utf8"), sandbox);
seen.result = result;
seen.name = layer.name;
seen.blendMode = layer.blendMode;
seen.opacity = layer.opacity;
seen.unitsAfter = app.preferences.rulerUnits;
seen.dialogs = app.displayDialogs;
seen.activeIsTexture = doc.activeLayer === layer;
process.stdout.write(JSON.stringify(seen));
