// What the multiple form shows for several textures at once.
import type { Texture } from '../../lib/types';

// The value that every texture of the list has, or undefined when they differ (or the list is
// empty).
export function sharedValue<T>(list: readonly Texture[], get: (t: Texture) => T): { value: T } | undefined {
  if (!list.length) return undefined;
  const value = get(list[0]);
  return list.every((t) => get(t) === value) ? { value } : undefined;
}

// The tags that every texture has, in the order of the first texture's tags.
export function tagsOnAll(list: readonly Texture[]): string[] {
  if (!list.length) return [];
  const rest = list.slice(1).map((t) => new Set(t.tags));
  return list[0].tags.filter((tag) => rest.every((tags) => tags.has(tag)));
}
