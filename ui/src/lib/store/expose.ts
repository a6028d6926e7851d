// Gives an object the members of a slice under the same names: reading and assigning a field
// or getter goes to the slice, and methods are bound to it. A name two slices share is a
// mistake and throws.
export function expose(target: object, slice: object): void {
  const members = {
    ...Object.getOwnPropertyDescriptors(Object.getPrototypeOf(slice)),
    ...Object.getOwnPropertyDescriptors(slice),
  };
  for (const [name, member] of Object.entries(members)) {
    if (name === 'constructor') continue;
    if (name in target) throw new Error(`The store has two members named ${name}`);
    const source = slice as Record<string, unknown>;
    if (typeof member.value === 'function' && !Object.hasOwn(slice, name)) {
      Object.defineProperty(target, name, { value: member.value.bind(slice) });
      continue;
    }
    Object.defineProperty(target, name, {
      get: () => source[name],
      set: (value: unknown) => {
        source[name] = value;
      },
    });
  }
}
