// Whether a library clip's name resembles a track title: some run of four characters of the
// title (not starting or ending with a blank) appears in the name. Case, punctuation and
// accents do not count.

const RUN = 4;

function clean(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, '')
    .trim();
}

export function fuzzyTitleMatch(title: string, candidate: string): boolean {
  const t = clean(title);
  if (t.length < RUN) return false;
  const c = clean(candidate);
  for (let i = 0; i + RUN <= t.length; i++) {
    const run = t.slice(i, i + RUN);
    if (/\s/.test(run[0]) || /\s/.test(run[RUN - 1])) continue;
    if (c.includes(run)) return true;
  }
  return false;
}
