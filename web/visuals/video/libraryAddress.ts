// Addresses of library files. A library path is the file's place relative to the library
// folder, "/" separated, exactly as the manifest lists it (stored video ids derive from it);
// its address percent-encodes each segment under the library root, so that names holding
// "#", "?", "%" or any other reserved character reach the server whole.

/** Address of the library file at `path` under `root` (the root itself is already an address). */
export function libraryVideoAddress(root: string, path: string): string {
  return `${root}/${path.split('/').map(encodeURIComponent).join('/')}`;
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    // Not an address this module made (a stray "%"): the text is the name.
    return segment;
  }
}

/** The library path of an address under `root`, or null when the address is elsewhere. */
export function libraryPathOfAddress(address: string, root: string): string | null {
  if (!address.startsWith(`${root}/`)) return null;
  return address.slice(root.length + 1).split('/').map(decodeSegment).join('/');
}

/**
 * An address in the form `libraryVideoAddress` gives, so that two addresses of one library
 * file compare equal however they were written (an older setting may hold the plain path).
 */
export function canonicalVideoAddress(address: string, root: string): string {
  const path = libraryPathOfAddress(address, root);
  return path === null ? address : libraryVideoAddress(root, path);
}

/** The file name an address ends in, decoded. */
export function addressFileName(address: string): string {
  return decodeSegment(address.slice(address.lastIndexOf('/') + 1));
}
