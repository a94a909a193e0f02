/** Compares the first three dot-separated numbers; missing or non-numeric parts count as 0. */
export function isNewerVersion(candidate: string, current: string): boolean {
  const parts = (text: string) =>
    text.split('.').map((p) => {
      const n = Number(p);
      return Number.isFinite(n) && p.trim() !== '' ? n : 0;
    });
  const a = parts(candidate);
  const b = parts(current);
  for (let i = 0; i < 3; i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x > y) return true;
    if (x < y) return false;
  }
  return false;
}
