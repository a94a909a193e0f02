// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isNewerVersion } from './isNewerVersion';
import { currentLibraryPath, stepLibraryPath, videoNoticeName } from './videoStepping';
import { isTypingTarget } from './useKeyboardShortcuts';
import { playPausedVideos } from './nudgePausedVideos';

describe('isNewerVersion', () => {
  it.each([
    ['1.2.10', '1.2.9', true],
    ['1.10', '1.9.9', true],
    ['2.0', '2.0.0', false],
    ['1.2.3.9', '1.2.3', false],
    ['0.1.4', '0.1.5', false],
    ['0.2.x', '0.1.9', true],
    ['abc', '0.0.1', false],
  ])('%s against %s: %s', (candidate, current, newer) => {
    expect(isNewerVersion(candidate, current)).toBe(newer);
  });
});

describe('video stepping', () => {
  const paths = ['01 - Intro.mp4', 'winter/02 - Snow.webm', 'Beach.MOV'];
  const root = 'asset://localhost/lib';

  it.each([
    [`${root}/winter/02 - Snow.webm`, 1, 'Beach.MOV'],
    [`${root}/winter/02%20-%20Snow.webm`, 1, 'Beach.MOV'],
    [`${root}/Beach.MOV`, 1, '01 - Intro.mp4'],
    [`${root}/01 - Intro.mp4`, -1, 'Beach.MOV'],
    [null, 1, '01 - Intro.mp4'],
    [null, -1, 'winter/02 - Snow.webm'],
    ['https://elsewhere/x/Beach.MOV', 1, '01 - Intro.mp4'],
  ] as const)('from %s by %i gives %s', (url, direction, expected) => {
    expect(stepLibraryPath(paths, url, root, direction)).toBe(expected);
  });

  it('steps nothing in an empty library and keeps a single entry', () => {
    expect(stepLibraryPath([], null, root, 1)).toBeNull();
    expect(stepLibraryPath(['only.mp4'], null, root, -1)).toBe('only.mp4');
    expect(currentLibraryPath('/a/b.mp4', '')).toBe('a/b.mp4');
  });

  it.each([
    ['01 - Intro.mp4', 'Intro'],
    ['07–Sunrise.WEBM', 'Sunrise'],
    ['winter/02 - Snow.webm', 'winter/02 - Snow'],
    ['2024.mov', '2024'],
  ])('notice name of %s is %s', (path, name) => {
    expect(videoNoticeName(path)).toBe(name);
  });
});

describe('shortcut targets', () => {
  it.each([
    ['input', '', true],
    ['input', 'number', true],
    ['input', 'url', true],
    ['input', 'range', false],
    ['input', 'file', false],
    ['textarea', '', true],
    ['select', '', true],
    ['div', '', false],
    ['button', '', false],
  ])('%s %s is a typing target: %s', (tag, type, typing) => {
    const element = document.createElement(tag);
    if (type) element.setAttribute('type', type);
    expect(isTypingTarget(element)).toBe(typing);
  });
});

describe('playPausedVideos', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('plays only paused videos with a direct source, and none while videos are stopped', () => {
    const direct = document.createElement('video');
    direct.setAttribute('src', '/clip.mp4');
    const viaChild = document.createElement('video');
    viaChild.appendChild(document.createElement('source')).setAttribute('src', '/c.mp4');
    document.body.append(direct, viaChild);
    const plays = [vi.fn(async () => {}), vi.fn(async () => {})];
    direct.play = plays[0];
    viaChild.play = plays[1];
    playPausedVideos(() => true);
    expect(plays[0]).not.toHaveBeenCalled();
    playPausedVideos(() => false);
    expect(plays[0]).toHaveBeenCalledTimes(1);
    expect(plays[1]).not.toHaveBeenCalled();
  });
});
