import { Component, type ReactNode } from 'react';

export interface ModelErrorBoundaryProps {
  children?: ReactNode;
  onError?: (error: unknown) => void;
}

interface State {
  failed: boolean;
}

/**
 * Keeps a model that cannot be loaded from taking the scene down: the failed model draws
 * nothing, everything around it keeps running, and choosing another model tries again.
 */
export class ModelErrorBoundary extends Component<ModelErrorBoundaryProps, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    this.props.onError?.(error);
  }

  render(): ReactNode {
    if (this.state.failed) return null;
    return this.props.children;
  }
}
