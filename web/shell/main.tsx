import './styles.css';
// Colour emoji for the panel's section icons and theme names, also where the system has none. The
// family is last in the default sans stack, so digits, "#" and blanks, which this font also has,
// still come from the text fonts.
import '@fontsource/noto-color-emoji';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { DeckStatusProvider } from '../control/decks/DeckStatusProvider';
import { installCloseFlush } from './closeFlush';

/** Mounts the application on #root; a page without it stays as it is. */
export function mountApp(): void {
  const root = document.getElementById('root');
  if (!root) return;
  const status = document.getElementById('js-status');
  if (status) status.style.display = 'none';
  installCloseFlush();
  createRoot(root).render(
    <StrictMode>
      <DeckStatusProvider>
        <App />
      </DeckStatusProvider>
    </StrictMode>,
  );
}

mountApp();
