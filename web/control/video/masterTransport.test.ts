import { describe, expect, it } from 'vitest';
import { deckStatus } from '../../testing/deckStatusFixture';
import type { DeckStatus } from '../decks/deckTypes';
import { MasterTransport } from './masterTransport';

const playing = (deck: number) => deckStatus(deck, { isMaster: true, trackPlaying: true });
const stopped = (deck: number) => deckStatus(deck, { isMaster: true, trackPlaying: true, trackPaused: true });
const looping = (deck: number) => deckStatus(deck, { isMaster: true, looping: true });
const slave = (deck: number) => deckStatus(deck, { trackPlaying: true });

describe('video transport follows the master deck', () => {
  it.each<{ name: string; steps: [DeckStatus | null, DeckStatus | null][]; actions: string }>([
    { name: 'first sight of a playing master resumes', steps: [[playing(2), null]], actions: 'resume' },
    { name: 'first sight of a stopped master does nothing', steps: [[stopped(2), null]], actions: '' },
    { name: 'stop and play again', steps: [[playing(2), null], [stopped(2), null], [playing(2), null]], actions: 'resume pause resume' },
    { name: 'a loop counts as playing', steps: [[stopped(2), null], [looping(2), null]], actions: 'resume' },
    { name: 'deck 3 counts when deck 2 is not master', steps: [[slave(2), stopped(3)], [slave(2), playing(3)]], actions: 'resume' },
    { name: 'losing the master pauses once', steps: [[playing(2), null], [null, null], [slave(2), null]], actions: 'resume pause' },
    { name: 'unchanged statuses do nothing more', steps: [[playing(2), null], [playing(2), null]], actions: 'resume' },
  ])('$name', ({ steps, actions }) => {
    const done: string[] = [];
    const t = new MasterTransport({ resume: () => done.push('resume'), pause: () => done.push('pause') });
    for (const [d2, d3] of steps) t.followMasterTransport(d2, d3);
    expect(done.join(' ')).toBe(actions);
  });
});
