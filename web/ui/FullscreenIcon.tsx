// The fullscreen sign (four corners of a square) drawn by the page: the character for it, U+26F6,
// is in none of the fonts the application has, neither the system's nor the served emoji font, and
// would show as an empty box. It takes the size and colour of the text it stands in.
export function FullscreenIcon() {
  return (
    <svg
      aria-hidden="true"
      focusable="false"
      viewBox="0 0 16 16"
      width="1em"
      height="1em"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      style={{ display: 'inline-block', verticalAlign: '-0.125em' }}
    >
      <path d="M1 6V1h5M10 1h5v5M15 10v5h-5M6 15H1v-5" />
    </svg>
  );
}
