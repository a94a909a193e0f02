import { describe, expect, it } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import type { DeckStatus } from '../decks/deckTypes';
import { MasterTransport } from './masterTransport';

const playing = (deck: number) => deckStatus(deck, { isMaster: true, trackPlaying: true });
const stopped = (deck: number) => deckStatus(deck, { isMaster: true, trackPlaying: true, trackPaused: true });
const looping = (deck: number) => deckStatus(deck, { isMaster: true, looping: true });
const slave = (deck: number) => deckStatus(deck, { trackPlaying: true });

describe('video transport follows the master deck', () => {
  // A step is [deck 2, deck 3] with the bridge connected, or [deck 2, deck 3, connected].
  it.each<{ name: string; steps: ([DeckStatus | null, DeckStatus | null] | [DeckStatus | null, DeckStatus | null, boolean])[]; actions: string }>([
    { name: 'first sight of a playing master resumes', steps: [[playing(2), null]], actions: 'resume' },
    { name: 'first sight of a stopped master does nothing', steps: [[stopped(2), null]], actions: '' },
    { name: 'stop and play again', steps: [[playing(2), null], [stopped(2), null], [playing(2), null]], actions: 'resume pause resume' },
    { name: 'a loop counts as playing', steps: [[stopped(2), null], [looping(2), null]], actions: 'resume' },
    { name: 'deck 3 counts when deck 2 is not master', steps: [[slave(2), stopped(3)], [slave(2), playing(3)]], actions: 'resume' },
    { name: 'losing the master pauses once', steps: [[playing(2), null], [null, null], [slave(2), null]], actions: 'resume pause' },
    { name: 'unchanged statuses do nothing more', steps: [[playing(2), null], [playing(2), null]], actions: 'resume' },
    { name: 'a lost bridge connection lets the video run free, not stop', steps: [[playing(2), null], [null, null, false]], actions: 'resume free' },
    { name: 'a stopped master then a lost connection: free, never a second pause', steps: [[playing(2), null], [stopped(2), null], [null, null, false]], actions: 'resume pause free' },
    { name: 'no master before the connection went: nothing', steps: [[slave(2), null], [null, null, false]], actions: '' },
    {
      name: 'after reconnecting a playing master starts it again and a real loss stops it',
      steps: [[playing(2), null], [null, null, false], [null, null, true], [playing(2), null], [null, null]],
      actions: 'resume free resume pause',
    },
  ])('$name', ({ steps, actions }) => {
    const done: string[] = [];
    const t = new MasterTransport({ resume: () => done.push('resume'), pause: () => done.push('pause'), runFree: () => done.push('free') });
    for (const [d2, d3, connected] of steps) t.followMasterTransport(d2, d3, connected);
    expect(done.join(' ')).toBe(actions);
  });
});
