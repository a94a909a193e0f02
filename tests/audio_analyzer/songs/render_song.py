#!/usr/bin/python3
"""Renders one of our own short test songs at a known tempo to a 48 kHz WAV file.

Each song is a few bars of General MIDI drums, bass, chords and a lead in one style, looped,
with seeded humanised timing and velocities, written as a MIDI file with mido and rendered
with fluidsynth and the fluid-soundfont-gm sound font. The same name and length always give
the same file.

    render_song.py --list                 prints "name bpm" per song
    render_song.py NAME SECONDS OUT.wav   renders SECONDS of NAME to OUT.wav
    render_song.py --all SECONDS DIR      renders every song to DIR/NAME.wav, then writes
                                          DIR/songs.txt with the "name bpm" lines

Needs Debian's /usr/bin/python3 with python3-mido, fluidsynth and fluid-soundfont-gm.
"""
import os
import random
import subprocess
import sys
import tempfile
import wave

import mido

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 48000
TICKS = 480  # per beat
DRUMS = 9  # General MIDI percussion channel

# General MIDI percussion keys
KICK, RIM, SNARE, CLAP, HAT, PEDAL_HAT, OPEN_HAT, CRASH, RIDE, SHAKER = 36, 37, 38, 39, 42, 44, 46, 49, 51, 70


def grid(pattern, note, velocity, steps_per_beat=4):
    """Drum hits from a step string: 'x' full, 'o' soft (ghost), '.' rest."""
    hits = []
    for i, c in enumerate(pattern.replace(" ", "")):
        if c in "xo":
            hits.append((i / steps_per_beat, note, velocity if c == "x" else velocity // 2))
    return hits


class Song:
    def __init__(self, bpm, bars, swing=0.0, jitter_ms=6.0):
        self.bpm = bpm
        self.bars = bars  # bars of one loop
        self.swing = swing  # how late the off-beat sixteenths come, as a fraction of a sixteenth
        self.jitter_ms = jitter_ms
        self.drums = []  # (beat in loop, key, velocity)
        self.parts = []  # (channel, program, [(beat, note, velocity, length in beats)])


def chord_notes(root, minor=True):
    return [root, root + (3 if minor else 4), root + 7]


def progression_part(roots, rhythm, length, octave_shift, velocity, chord=True, minor=True):
    """A part that plays `rhythm` (beats within a bar) on each bar's root or chord."""
    notes = []
    for bar, (root, is_minor) in enumerate(roots):
        for beat in rhythm:
            pitches = chord_notes(root + octave_shift, is_minor) if chord else [root + octave_shift]
            for p in pitches:
                notes.append((bar * 4 + beat, p, velocity, length))
    return notes


A_MINOR = [(57, True), (53, False), (48, False), (55, False)]  # Am F C G
D_MINOR = [(50, True), (50, True), (46, False), (48, False)]  # Dm Dm Bb C
E_MINOR = [(52, True), (48, False), (43, False), (50, False)]  # Em C G D
C_MAJOR = [(48, False), (55, False), (57, True), (53, False)]  # C G Am F
G_MAJOR = [(55, False), (48, False), (50, False), (55, False)]  # G C D G


def every_bar(bars, per_bar):
    return [(bar * 4 + b, k, v) for bar in range(bars) for (b, k, v) in per_bar]


def house():
    s = Song(124, 4)
    s.drums = every_bar(4, grid("x...x...x...x...", KICK, 110) + grid("....x.......x...", CLAP, 90)
                        + grid("..x...x...x...x.", OPEN_HAT, 70) + grid("oooooooooooooooo", HAT, 60))
    s.parts = [(0, 38, progression_part(A_MINOR, [0.5, 1.5, 2.5, 3.5], 0.4, -24, 95, chord=False)),
               (1, 4, progression_part(A_MINOR, [0.75, 2.25, 3.5], 0.3, 0, 75)),
               (2, 89, progression_part(A_MINOR, [0], 4.0, 12, 45))]
    return s


def trance():
    s = Song(138, 4)
    s.drums = every_bar(4, grid("x...x...x...x...", KICK, 115) + grid("....x.......x...", CLAP, 80)
                        + grid("..x...x...x...x.", OPEN_HAT, 75))
    bass = progression_part(A_MINOR, [0.25, 0.5, 0.75, 1.25, 1.5, 1.75, 2.25, 2.5, 2.75, 3.25, 3.5, 3.75], 0.2, -24,
                            90, chord=False)
    arp = []
    for bar, (root, minor) in enumerate(A_MINOR):
        tones = chord_notes(root + 12, minor) + [root + 24]
        arp += [(bar * 4 + i / 4, tones[i % 4], 70, 0.2) for i in range(16)]
    s.parts = [(0, 39, bass), (1, 81, arp), (2, 90, progression_part(A_MINOR, [0], 4.0, 0, 50))]
    return s


def breakbeat():
    s = Song(132, 2)
    s.drums = (grid("x.x.....o.x..... x.x.......x.....", KICK, 110) + grid("....x..o.o..x..o ....x..o.o..x...", SNARE, 100)
               + grid("x.x.x.x.x.x.x.x. x.x.x.x.x.x.x.x.", RIDE, 60) + grid("x............... ................", CRASH, 70))
    roots = [(52, True), (55, False)]
    s.parts = [(0, 34, progression_part(roots, [0, 0.75, 1.5, 2.5, 3.0], 0.3, -24, 95, chord=False)),
               (1, 30, progression_part(roots, [0, 1.5, 3.0], 0.5, -12, 70)),
               (2, 62, progression_part(roots, [2.0], 0.25, 12, 60))]
    return s


def drum_and_bass():
    s = Song(174, 4)
    per_bar = (grid("x.........x.....", KICK, 115) + grid("....x..o....x..o", SNARE, 105)
               + grid("x.x.x.x.x.x.x.x.", HAT, 55) + grid("......x.......x.", SHAKER, 50))
    s.drums = every_bar(4, per_bar)
    s.parts = [(0, 39, progression_part(D_MINOR, [0, 2.5], 1.4, -24, 100, chord=False)),
               (1, 89, progression_part(D_MINOR, [0], 4.0, 12, 45)),
               (2, 12, progression_part(D_MINOR, [1.0, 1.75, 3.0], 0.25, 24, 60, chord=False))]
    return s


def dubstep():
    s = Song(140, 2)
    s.drums = (grid("x............... x.........x.....", KICK, 115) + grid("........x....... ........x.......", SNARE, 115)
               + grid("x.x.x.x.x.x.x.x. x.x.x.x.x.x.x.x.", HAT, 50))
    wobble = []
    for bar, (root, _minor) in enumerate([(38, True), (41, False)]):
        for i in [0, 1, 3, 4, 6, 10, 11, 12, 14]:
            wobble.append((bar * 4 + i / 4, root, 100 if i % 3 == 0 else 80, 0.22))
    s.parts = [(0, 38, wobble), (1, 87, progression_part([(50, True), (53, False)], [0], 4.0, 12, 45)),
               (2, 33, progression_part([(38, True), (41, False)], [0, 2.0], 1.8, -12, 90, chord=False))]
    return s


def hip_hop():
    s = Song(92, 2, swing=0.3, jitter_ms=8.0)
    s.drums = (grid("x......x..x..... x.....x...x.....", KICK, 110) + grid("....x.......x... ....x.......x..o", SNARE, 105)
               + grid("xoxoxoxoxoxoxoxo xoxoxoxoxoxoxoxo", HAT, 70))
    roots = [(50, True), (45, True)]
    s.parts = [(0, 33, progression_part(roots, [0, 1.75, 2.5], 0.6, -12, 100, chord=False)),
               (1, 4, progression_part(roots, [0, 1.5], 1.2, 12, 70)),
               (2, 11, progression_part(roots, [3.0, 3.5], 0.4, 24, 55, chord=False))]
    return s


def pop():
    s = Song(100, 4)
    s.drums = every_bar(4, grid("x.....x.x.......", KICK, 105) + grid("....x.......x...", SNARE, 100)
                        + grid("x.x.x.x.x.x.x.x.", HAT, 65))
    melody = []
    tune = [0, 2, 4, 7, 4, 2, 0, -3]
    for bar, (root, _minor) in enumerate(C_MAJOR):
        for i, step in enumerate(tune[: 4 + (bar % 2) * 2]):
            melody.append((bar * 4 + i * 0.5 + 0.5, 72 + step, 80, 0.45))
    s.parts = [(0, 33, progression_part(C_MAJOR, [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5], 0.45, -24, 90, chord=False)),
               (1, 0, progression_part(C_MAJOR, [0, 1, 2, 3], 0.9, 12, 65)),
               (2, 53, melody)]
    return s


def funk():
    s = Song(108, 2, swing=0.1)
    s.drums = (grid("x..x......x..x.. x..x......x....", KICK, 110) + grid("....x..o.o..x..o ....x..o.o..x.oo", SNARE, 105)
               + grid("xoxoxoxoxoxoxoxo xoxoxoxoxoxoxoxo", HAT, 70))
    slap = []
    for bar, root in enumerate([40, 43]):
        for i, off in zip([0, 3, 6, 7, 10, 12, 14], [0, 12, 0, 10, 0, 12, 7]):
            slap.append((bar * 4 + i / 4, root + off, 105, 0.2))
    clav = []
    for bar, root in enumerate([64, 67]):
        for i in [1, 2, 5, 6, 9, 11, 13, 14]:
            clav.extend((bar * 4 + i / 4, p, 75, 0.12) for p in chord_notes(root, False))
    s.parts = [(0, 36, slap), (1, 7, clav), (2, 61, progression_part([(64, False), (67, False)], [3.5], 0.3, 0, 85))]
    return s


def reggae():
    s = Song(84, 2, swing=0.15)
    s.drums = (grid("........x....... ........x.......", KICK, 105) + grid("........x....... ........x.......", RIM, 100)
               + grid("x.x.x.x.x.x.x.x. x.x.x.x.x.x.x.x.", HAT, 60))
    s.parts = [(0, 33, [(b, n, 100, 0.7) for b, n in [(0.5, 43), (1.5, 47), (2.75, 50), (3.25, 48),
                                                        (4.5, 48), (5.5, 52), (6.75, 55), (7.25, 50)]]),
               (1, 27, progression_part([(55, False), (48, False)], [0.5, 1.5, 2.5, 3.5], 0.15, 12, 85)),
               (2, 17, progression_part([(55, False), (48, False)], [0.75, 1.75, 2.75, 3.75], 0.1, 0, 60))]
    return s


def rock():
    s = Song(160, 4)
    s.drums = every_bar(4, grid("x.......x.x.....", KICK, 110) + grid("....x.......x...", SNARE, 110)
                        + grid("x.x.x.x.x.x.x.x.", HAT, 70)) + grid("x", CRASH, 90)
    s.parts = [(0, 34, progression_part(E_MINOR, [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5], 0.4, -24, 95, chord=False)),
               (1, 30, progression_part(E_MINOR, [0, 1.5, 2.5], 0.9, -12, 80)),
               (2, 29, progression_part(G_MAJOR, [3.5], 0.4, 12, 70, chord=False))]
    return s


SONGS = {"house": house, "trance": trance, "breakbeat": breakbeat, "drum_and_bass": drum_and_bass,
         "dubstep": dubstep, "hip_hop": hip_hop, "pop": pop, "funk": funk, "reggae": reggae, "rock": rock}


def humanised_events(song, seconds, rng):
    """(seconds, channel, note, velocity, length in seconds) for every note up to `seconds`."""
    beat_s = 60.0 / song.bpm
    loop_beats = song.bars * 4
    loops = int(seconds / (loop_beats * beat_s)) + 1
    out = []

    def place(beat, channel, note, velocity, length):
        sixteenth = beat * 4
        if abs(sixteenth - round(sixteenth)) < 1e-6 and round(sixteenth) % 2 == 1:
            beat += song.swing / 4
        t = beat * beat_s + rng.gauss(0.0, song.jitter_ms / 1000.0)
        v = max(1, min(127, velocity + rng.randint(-8, 8)))
        out.append((max(0.0, t), channel, note, v, length * beat_s))

    for loop in range(loops):
        base = loop * loop_beats
        for beat, key, velocity in song.drums:
            place(base + beat, DRUMS, key, velocity, 0.1)
        for channel, _program, notes in song.parts:
            for beat, note, velocity, length in notes:
                place(base + beat, channel, note, velocity, length)
    return [e for e in out if e[0] < seconds]


def write_midi(song, events, path):
    mid = mido.MidiFile(ticks_per_beat=TICKS)
    track = mido.MidiTrack()
    mid.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(song.bpm)))
    for channel, program, _notes in song.parts:
        track.append(mido.Message("program_change", channel=channel, program=program))
    ticks_per_s = TICKS * song.bpm / 60.0
    messages = []
    for t, channel, note, velocity, length in events:
        messages.append((round(t * ticks_per_s), 1, mido.Message("note_on", channel=channel, note=note, velocity=velocity)))
        messages.append((round((t + length) * ticks_per_s), 0, mido.Message("note_off", channel=channel, note=note)))
    messages.sort(key=lambda m: (m[0], m[1]))  # note-offs before note-ons at the same tick
    now = 0
    for tick, _order, msg in messages:
        track.append(msg.copy(time=tick - now))
        now = tick
    mid.save(path)


def render(name, seconds, out_path):
    song = SONGS[name]()
    rng = random.Random(f"{name}-{song.bpm}")
    events = humanised_events(song, seconds, rng)
    with tempfile.TemporaryDirectory() as tmp:
        midi_path = os.path.join(tmp, "song.mid")
        wav_path = os.path.join(tmp, "song.wav")
        write_midi(song, events, midi_path)
        subprocess.run(["fluidsynth", "-q", "-n", "-i", "-r", str(RATE), "-g", "0.5", "-F", wav_path, SOUND_FONT,
                        midi_path], check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        # Exactly `seconds` long: the render's reverb tail would leave silence at the end.
        with wave.open(wav_path, "rb") as src:
            params = src.getparams()
            frames = src.readframes(int(seconds * RATE))
        with wave.open(out_path, "wb") as dst:
            dst.setparams(params)
            dst.writeframes(frames)


def listing():
    return "".join(f"{name} {make().bpm}\n" for name, make in SONGS.items())


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        sys.stdout.write(listing())
        return 0
    if len(argv) == 4 and argv[1] == "--all":
        os.makedirs(argv[3], exist_ok=True)
        for name in SONGS:
            render(name, float(argv[2]), os.path.join(argv[3], f"{name}.wav"))
        with open(os.path.join(argv[3], "songs.txt"), "w") as f:
            f.write(listing())
        return 0
    if len(argv) != 4 or argv[1] not in SONGS:
        sys.stderr.write(__doc__)
        return 2
    render(argv[1], float(argv[2]), argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
