import { DialogFrame } from '../ui/DialogFrame';

export interface ResetMidiDialogProps {
  onCancel: () => void;
  onConfirm: () => void;
}

export function ResetMidiDialog({ onCancel, onConfirm }: ResetMidiDialogProps) {
  return (
    <DialogFrame maxWidth="24rem">
      <h2 className="mb-2 text-xl font-bold text-red-500">Reset MIDI Mappings?</h2>
      <p className="mb-6 text-sm text-gray-300">
        Are you sure you want to forget all your MIDI mappings? This cannot be undone.
      </p>
      <div className="flex gap-3">
        <button type="button" onClick={onCancel} className="flex-1 rounded bg-gray-700 px-4 py-2 hover:bg-gray-600">
          Cancel
        </button>
        <button type="button" onClick={onConfirm} className="flex-1 rounded bg-red-600 px-4 py-2 hover:bg-red-500">
          Yes, Reset
        </button>
      </div>
    </DialogFrame>
  );
}
