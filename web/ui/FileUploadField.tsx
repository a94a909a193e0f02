import { useRef } from 'react';

export interface FileUploadFieldProps {
  label: string;
  accept: string;
  onUpload: (objectUrl: string) => void;
}

export function FileUploadField({ label, accept, onUpload }: FileUploadFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <div data-control={label}>
      <div className="mb-1 text-[10px] font-bold uppercase tracking-widest text-red-400">{label}</div>
      <button
        type="button"
        className="w-full rounded border border-dashed border-red-800 py-2 text-xs text-red-400 hover:bg-red-950"
        onClick={() => input.current?.click()}
      >
        Select File
      </button>
      <input
        ref={input}
        type="file"
        accept={accept}
        className="hidden"
        onChange={(event) => {
          const file = event.target.files?.[0];
          if (file) onUpload(URL.createObjectURL(file));
        }}
      />
    </div>
  );
}
