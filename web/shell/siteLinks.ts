// Build settings: where the update document lives and where the logos link to. An empty
// update host turns the update check off.
export const UPDATE_HOST: string = (import.meta.env.VITE_UPDATE_HOST ?? '').replace(/\/+$/, '');
export const UPDATE_PATH = '/download/sivraVersion';
export const MAKER_SITE: string = import.meta.env.VITE_MAKER_SITE || 'https://tavrilume.com';
