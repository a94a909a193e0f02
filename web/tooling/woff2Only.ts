import type { Plugin } from 'vite';

/**
 * Drops the woff fallbacks from @fontsource style sheets. Every engine the front end runs in
 * reads woff2, and each file the build emits is compiled into the executable: the colour emoji
 * font's woff copies alone would add 15 MB.
 */
export function woff2Only(): Plugin {
  return {
    name: 'woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]@fontsource[\\/][^?]*\.css$/.test(id)) return null;
      return { code: code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, ''), map: null };
    },
  };
}
