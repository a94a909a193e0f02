export interface PanelCollapseTabProps {
  collapsed: boolean;
  uiVisible: boolean;
  isNativeHost: boolean;
  onToggle: () => void;
}

export function PanelCollapseTab({ collapsed, uiVisible, isNativeHost, onToggle }: PanelCollapseTabProps) {
  return (
    <button
      type="button"
      title={collapsed ? 'Show Panel' : 'Hide Panel'}
      onClick={onToggle}
      className="fixed top-3 z-50 flex h-10 w-6 items-center justify-center rounded-r border border-red-700 bg-black/95 text-red-500 transition-all duration-200"
      style={{
        left: collapsed ? 0 : isNativeHost ? '26rem' : '19rem',
        opacity: uiVisible ? 1 : 0,
        pointerEvents: uiVisible ? 'auto' : 'none',
      }}
    >
      <span style={{ transform: collapsed ? 'rotate(180deg)' : 'none' }}>‹</span>
    </button>
  );
}
