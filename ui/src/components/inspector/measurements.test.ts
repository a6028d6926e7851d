import { expect, it } from 'vitest';
import { texture } from '../../lib/testing';
import type { Texture } from '../../lib/types';
import { measurements } from './measurements';

const now = new Date(2024, 5, 15, 12);
const importedAt = Math.floor(now.getTime() / 1000) - 3600;
const value = (fields: Partial<Texture>, label: string) =>
  measurements(texture(1, { importedAt, ...fields }), now).find((m) => m.label === label);

it.each<[Partial<Texture>, string, object]>([
  [{ format: 'PNG', bitDepth: 16, hasAlpha: true }, 'Format', { value: 'PNG · 16-bit · alpha' }],
  [{ format: 'JPEG', bitDepth: null, hasAlpha: false }, 'Format', { value: 'JPEG' }],
  [{ brightness: 0.504 }, 'Brightness', { value: '50%' }],
  [{ brightness: 0 }, 'Brightness', { value: '0%' }],
  [{ brightness: null }, 'Brightness', { value: '–' }],
  [{ mono: null }, 'Color', { value: '–' }],
  [{ mono: true }, 'Color', { value: 'Mono' }],
  [{ mono: false }, 'Color', { value: 'Color' }],
  [{ width: 3000, height: 2000 }, 'Resolution', { value: '3000×2000', dim: '6.0 MP' }],
])('%j shows %s as %j', (fields, label, shown) => expect(value(fields, label)).toMatchObject(shown));
