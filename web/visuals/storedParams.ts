import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { registerPendingWrites } from '../library/pendingWrites';
import { isPerformancePresetName } from './qualityPresets';
import {
  defaultVisualizerParams,
  persistedParamKeys,
  type VisualizerParamKey,
  type VisualizerParams,
} from './visualizerParams';

/**
 * How long a save waits for the next change when only numbers changed (a slider being dragged
 * sends a change per pixel). A choice (theme, switch, preset) is written at once: a window
 * closed right after it must not lose it.
 */
export const SETTINGS_SAVE_DELAY_MS = 250;

function isPalette(value: unknown): boolean {
  if (typeof value !== 'object' || value === null) return false;
  const palette = value as Record<string, unknown>;
  return ['primary', 'secondary', 'accent'].every((key) => typeof palette[key] === 'string');
}

// A damaged row must not break rendering at every start, so a stored value is kept only
// when it has the shape of the key's default.
function storedValueFits(key: VisualizerParamKey, value: unknown): boolean {
  const fallback = defaultVisualizerParams[key];
  if (key === 'performancePreset') return isPerformancePresetName(value);
  if (key === 'colorPalette') return isPalette(value);
  if (typeof fallback === 'number') return typeof value === 'number' && Number.isFinite(value);
  return typeof value === typeof fallback;
}

/** The persisted keys of a stored object that may be laid over the current settings. */
export function storedParamsPatch(stored: unknown): Partial<VisualizerParams> {
  const patch: Record<string, unknown> = {};
  if (typeof stored !== 'object' || stored === null) return patch;
  const source = stored as Record<string, unknown>;
  for (const key of persistedParamKeys) {
    if (!(key in source)) continue;
    const value = source[key];
    if (!storedValueFits(key, value)) continue;
    patch[key] = key === 'colorPalette' ? { ...(value as object) } : value;
  }
  return patch as Partial<VisualizerParams>;
}

/** Whether two records differ in a key that holds a choice rather than a number. */
export function choiceChanged(before: Partial<VisualizerParams>, after: Partial<VisualizerParams>): boolean {
  return persistedParamKeys.some(
    (key) => typeof defaultVisualizerParams[key] !== 'number' && JSON.stringify(before[key]) !== JSON.stringify(after[key]),
  );
}

/** The record written to the store: every persisted key with its current value. */
export function persistedParamsOf(params: VisualizerParams): Partial<VisualizerParams> {
  const record: Record<string, unknown> = {};
  for (const key of persistedParamKeys) record[key] = params[key];
  return record as Partial<VisualizerParams>;
}

export interface SettingsRowAccess {
  settings: { visualizerParams?: unknown } | null;
  update: (patch: { visualizerParams: Partial<VisualizerParams> }) => Promise<unknown>;
}

/**
 * Merges the stored settings once per run and then writes the persisted keys back: at once
 * after a change of a choice, else 250 ms after the last change of a number; a save still
 * waiting when the window closes is written at once (see pendingWrites). Returns
 * `paramsLoaded`.
 */
export function useParamsPersistence(
  params: VisualizerParams,
  setParams: Dispatch<SetStateAction<VisualizerParams>>,
  row: SettingsRowAccess,
): boolean {
  const [paramsLoaded, setParamsLoaded] = useState(false);
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const updateRef = useRef(row.update);
  updateRef.current = row.update;

  useEffect(() => {
    if (paramsLoaded || row.settings === null) return;
    const patch = storedParamsPatch(row.settings.visualizerParams);
    if (Object.keys(patch).length > 0) setParams((current) => ({ ...current, ...patch }));
    setParamsLoaded(true);
  }, [paramsLoaded, row.settings, setParams]);

  const loadedRef = useRef(paramsLoaded);
  loadedRef.current = paramsLoaded;
  const waitingSave = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastWrite = useRef<Promise<unknown>>(Promise.resolve());
  const writtenSignature = useRef<string | null>(null);
  const writeNow = useRef(() => {
    const record = persistedParamsOf(paramsRef.current);
    writtenSignature.current = JSON.stringify(record);
    // A failed write is not reported: the next change writes every value again.
    const write = updateRef.current({ visualizerParams: record }).catch(() => {});
    lastWrite.current = write;
    return write;
  });

  const persistedSignature = JSON.stringify(persistedParamsOf(params));
  const previousRecord = useRef<Partial<VisualizerParams> | null>(null);
  useEffect(() => {
    if (!paramsLoaded) return;
    const record = persistedParamsOf(paramsRef.current);
    const before = previousRecord.current;
    previousRecord.current = record;
    if (before !== null && choiceChanged(before, record)) {
      void writeNow.current();
      return;
    }
    const timer = setTimeout(() => {
      waitingSave.current = null;
      void writeNow.current();
    }, SETTINGS_SAVE_DELAY_MS);
    waitingSave.current = timer;
    return () => {
      clearTimeout(timer);
      if (waitingSave.current === timer) waitingSave.current = null;
    };
  }, [paramsLoaded, persistedSignature]);

  useEffect(
    () =>
      registerPendingWrites(() => {
        const timer = waitingSave.current;
        if (timer !== null) clearTimeout(timer);
        waitingSave.current = null;
        // A change already drawn may not have started its save delay yet (effects run after
        // paint); before the stored row was read, the values on hand are not the user's.
        const unsaved =
          loadedRef.current && JSON.stringify(persistedParamsOf(paramsRef.current)) !== writtenSignature.current;
        return timer !== null || unsaved ? writeNow.current() : lastWrite.current;
      }),
    [],
  );

  return paramsLoaded;
}
