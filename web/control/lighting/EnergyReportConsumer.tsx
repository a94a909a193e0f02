import type { ReactNode } from 'react';
import type { EnergyReport, OscBridgeClient } from './oscBridgeClient';
import { useEnergyReport } from './useOscBridgeClient';

/** Re-renders only its own children on each lighting report, not whoever holds the client. */
export function EnergyReportConsumer({ client, children }: { client: OscBridgeClient; children: (report: EnergyReport) => ReactNode }) {
  return <>{children(useEnergyReport(client))}</>;
}
