import { expect, it } from 'vitest';
import { normalizeTag } from './tags';

it.each([
  ['  #Dusty  Paper ', 'dusty-paper'],
  ['##two', '#two'],
  ['Grain', 'grain'],
  ['   ', ''],
  ['#', ''],
])('normalizeTag(%j) is %j', (text, tag) => expect(normalizeTag(text)).toBe(tag));
