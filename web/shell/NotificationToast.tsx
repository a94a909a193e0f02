export function NotificationToast({ text }: { text: string }) {
  return (
    <div
      role="status"
      className="fixed bottom-8 left-1/2 z-50 -translate-x-1/2 animate-pulse rounded-lg border border-red-600 bg-black/80 px-6 py-3 text-sm font-bold uppercase tracking-widest text-red-500"
      style={{ boxShadow: '0 0 20px rgba(220, 38, 38, 0.6)' }}
    >
      {text}
    </div>
  );
}
