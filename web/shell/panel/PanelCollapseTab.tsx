export interface PanelCollapseTabProps {
  collapsed: boolean;
  uiVisible: boolean;
  isNativeHost: boolean;
  onToggle: () => void;
}

/** Left edge of the tab: beside the panel, or at the window's edge while the panel is away. */
export function collapseTabLeft(collapsed: boolean, isNativeHost: boolean): string {
  return collapsed ? '0rem' : isNativeHost ? '26rem' : '19rem';
}

/** Where a layer along the top edge may start so that it leaves the panel and its tab free. */
export function clearOfPanelLeft(collapsed: boolean, isNativeHost: boolean): string {
  // The tab is 1.5 rem wide; half a rem of air after it.
  return `calc(${collapseTabLeft(collapsed, isNativeHost)} + 2rem)`;
}

export function PanelCollapseTab({ collapsed, uiVisible, isNativeHost, onToggle }: PanelCollapseTabProps) {
  return (
    <button
      type="button"
      title={collapsed ? 'Show Panel' : 'Hide Panel'}
      onClick={onToggle}
      className="fixed top-3 z-50 flex h-10 w-6 items-center justify-center rounded-r border border-red-700 bg-black/95 text-red-500 transition-all duration-200"
      style={{
        left: collapseTabLeft(collapsed, isNativeHost),
        opacity: uiVisible ? 1 : 0,
        pointerEvents: uiVisible ? 'auto' : 'none',
      }}
    >
      <span style={{ transform: collapsed ? 'rotate(180deg)' : 'none' }}>‹</span>
    </button>
  );
}
