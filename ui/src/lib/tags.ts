// A typed tag as the inspector adds it: trimmed, one leading "#" removed, lower-cased, each run
// of white space turned into one "-".
export function normalizeTag(text: string): string {
  let tag = text.trim();
  if (tag.startsWith('#')) tag = tag.slice(1);
  return tag.toLowerCase().replace(/\s+/g, '-');
}
