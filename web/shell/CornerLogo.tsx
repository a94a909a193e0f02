import { MAKER_SITE } from './siteLinks';

export function CornerLogo() {
  return (
    <a
      href={MAKER_SITE}
      target="_blank"
      rel="noopener noreferrer"
      className="logo-hover fixed right-6 bottom-6 z-30"
    >
      <img
        src="/tavrilume_logo.png"
        alt="Tavrilume"
        className="w-auto opacity-80 drop-shadow-[0_2px_8px_rgba(0,0,0,0.9)]"
        style={{ height: 134 }}
      />
    </a>
  );
}
