import { useEffect, useRef } from 'react';
import { loopVideoByHand } from '../visuals/video/loopVideoByHand';
import { MAKER_SITE } from './siteLinks';

export interface StartScreenProps {
  onStart: () => void;
}

/** Shown until audio runs; its button is the user gesture that starts audio. */
export function StartScreen({ onStart }: StartScreenProps) {
  const hero = useRef<HTMLVideoElement>(null);
  // Looped by hand, not with the element's own `loop`, and brought back should it stall.
  useEffect(() => (hero.current ? loopVideoByHand(hero.current, () => true) : undefined), []);
  return (
    <div className="tv-turn-on fixed inset-0 z-50 flex flex-col overflow-hidden bg-black">
      <div className="tv-line-glow" />
      <video
        ref={hero}
        className="pointer-events-none absolute inset-0 h-full w-full object-cover opacity-50"
        autoPlay
        muted
        playsInline
      >
        <source src="/tavrilume-girl-hero.webm" type="video/webm" />
        <source src="/tavrilume-girl-hero.mp4" type="video/mp4" />
      </video>
      <div className="pointer-events-none absolute inset-0 bg-gradient-to-b from-black/30 via-transparent to-black/90" />
      <div className="pointer-events-none absolute inset-x-0 bottom-0 h-1/2 bg-gradient-to-t from-black to-transparent" />
      <div
        className="pointer-events-none absolute inset-0"
        style={{ boxShadow: 'inset 0 0 150px 60px rgba(0,0,0,0.5)' }}
      />

      <div className="relative z-10 flex justify-center pt-10">
        <a href={MAKER_SITE} target="_blank" rel="noopener noreferrer">
          <img src="/tavrilume_logo.png" alt="Tavrilume" className="h-24 w-auto md:h-32" />
        </a>
      </div>

      <div className="relative z-10 flex flex-1 flex-col items-center justify-center px-6 text-center">
        <p className="tagline-backdrop relative mb-6 text-sm font-bold uppercase tracking-[0.3em] text-red-500">
          Sound-Driven Visuals for Music Creators
        </p>
        <h1 className="mb-6 max-w-4xl text-4xl font-black text-white md:text-6xl">Your Sound Deserves to Be Seen</h1>
        <p className="mb-10 max-w-2xl text-base text-gray-300 md:text-lg">
          Take full creative control. Generate stunning visuals that move with your music – every beat, every drop,
          every emotion made visible.
        </p>
        <div className="relative">
          <div className="pointer-events-none absolute -inset-2 rounded-full bg-red-600/60 blur-xl" />
          <button
            type="button"
            onClick={onStart}
            className="btn-ripple relative overflow-hidden rounded-full bg-red-600 px-12 py-4 text-lg font-bold uppercase tracking-[0.2em] text-white"
          >
            Start My Visuals
          </button>
        </div>
        <p className="mt-4 text-xs text-gray-500">Tap to enable audio</p>
      </div>
    </div>
  );
}
