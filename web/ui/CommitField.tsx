import { useRef, useState, type InputHTMLAttributes } from 'react';
import { fieldClass } from './fieldStyles';

export interface CommitFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'defaultValue' | 'onChange'> {
  /** The committed text; shown whenever the field is not being edited. */
  value: string;
  /** The user has finished an edit: Enter, or the field lost focus with a changed text. */
  onCommit(text: string): void;
}

/**
 * A one-line text field whose edits take effect only when the user has finished typing: on
 * Enter or when it loses focus, never per keystroke or after a pause. Half-typed text
 * ("192.168", "/show/cue/ind", "/models/hu") never reaches the setting it edits. Escape drops
 * the edit and shows the committed text again.
 */
export function CommitField({ value, onCommit, onKeyDown, onBlur, className = fieldClass, ...input }: CommitFieldProps) {
  // null while not editing. A ref as well as state: Enter followed at once by a blur must not
  // commit the same edit twice.
  const [draft, setDraftState] = useState<string | null>(null);
  const draftRef = useRef<string | null>(null);
  const setDraft = (text: string | null) => {
    draftRef.current = text;
    setDraftState(text);
  };
  const commit = () => {
    const text = draftRef.current;
    if (text === null) return;
    setDraft(null);
    if (text !== value) onCommit(text);
  };
  return (
    <input
      type="text"
      {...input}
      className={className}
      value={draft ?? value}
      onChange={(event) => setDraft(event.target.value)}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (event.key === 'Enter') commit();
        else if (event.key === 'Escape') setDraft(null);
      }}
      onBlur={(event) => {
        commit();
        onBlur?.(event);
      }}
    />
  );
}
