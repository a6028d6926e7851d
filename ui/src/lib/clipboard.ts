// Writes text to the system clipboard: through the page's clipboard API, else by copying a
// hidden field's selection. A failure of both is not reported.
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // no clipboard API here: copy a selection instead
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  const before = document.activeElement;
  document.body.append(field);
  field.select();
  try {
    document.execCommand('copy');
  } catch {
    // not copied
  } finally {
    field.remove();
    if (before instanceof HTMLElement) before.focus();
  }
}
