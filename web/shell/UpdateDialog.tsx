import { DialogFrame } from '../ui/DialogFrame';
import type { UpdateInfo } from './useUpdateCheck';

export interface UpdateDialogProps {
  update: UpdateInfo;
  onLater: () => void;
  onDownload: () => void;
}

export function UpdateDialog({ update, onLater, onDownload }: UpdateDialogProps) {
  return (
    <DialogFrame maxWidth="28rem">
      <h2 className="mb-2 text-xl font-bold text-red-500">Update Available</h2>
      <p className="mb-2 text-sm">Version {update.version}</p>
      <p className="mb-4 text-sm whitespace-pre-wrap text-gray-300">{update.releaseNotes}</p>
      <p className="mb-6 text-xs text-gray-400">Download the new version and drag to Applications to update.</p>
      <div className="flex gap-3">
        <button type="button" onClick={onLater} className="flex-1 rounded bg-gray-700 px-4 py-2 hover:bg-gray-600">
          Later
        </button>
        <button type="button" onClick={onDownload} className="flex-1 rounded bg-red-600 px-4 py-2 hover:bg-red-500">
          Download
        </button>
      </div>
    </DialogFrame>
  );
}
