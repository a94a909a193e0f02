import { useEffect, useState } from 'react';
import { fieldClass } from './fieldStyles';

export interface NumberFieldProps {
  value: number;
  placeholder: string;
  onChange: (value: number) => void;
}

/**
 * A decimal field that stores only numbers: while its text is empty or half typed ("-", "1e")
 * the setting keeps its previous value, so the scene never receives NaN.
 */
export function NumberField({ value, placeholder, onChange }: NumberFieldProps) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((t) => (Number(t) === value && t.trim() !== '' ? t : String(value)));
  }, [value]);
  return (
    <input
      type="text"
      inputMode="decimal"
      className={fieldClass}
      placeholder={placeholder}
      aria-label={placeholder}
      value={text}
      onChange={(event) => {
        const next = event.target.value;
        setText(next);
        const number = next.trim() === '' ? NaN : Number(next);
        if (Number.isFinite(number)) onChange(number);
      }}
      onBlur={() => setText(String(value))}
    />
  );
}
