#!/usr/bin/env bash
# Tempo against `aubio tempo` (there is no recorded music on the build machines), in two parts.
# 1. Synthetic musical loops: drums (kick on every beat, snare on 2 and 4, closed hats on
#    eighths), an off-beat bass and a held chord, 8 bars at known tempos, made with sox.
#    Compares the final `bpm` of sivra-analyze and the tempo of `aubio tempo` with the truth;
#    halves and doubles count as octave errors.
# 2. Our own songs (tests/audio_analyzer/songs/render_song.py: General MIDI drums, bass, chords
#    and lead in ten styles, humanised), 30 s renders. Right is within 4 % of the tempo, its
#    double or its half, as in the tests; for sivra-analyze also the audio time from which the
#    reported tempo stays right to the end (values still at the start value of 120 do not count).
# Usage: bench/audio/tempo_vs_aubio.sh [build dir]
#   (needs sox, aubio-tools, fluidsynth, fluid-soundfont-gm and python3-mido)
set -euo pipefail
BUILD=${1:-build}
ANALYZE=$BUILD/bin/sivra-analyze
SONGS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tests/audio_analyzer/songs/render_song.py"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
sox() { command sox -R "$@"; } # seeded noise and dither: the same loops on every run

verdict() { # verdict ESTIMATE TRUTH
    awk -v e="$1" -v t="$2" 'BEGIN {
        r = e / t
        if (r > 0.98 && r < 1.02) print "match";
        else if ((r > 1.96 && r < 2.04) || (r > 0.49 && r < 0.51) || (r > 1.47 && r < 1.53) || (r > 0.653 && r < 0.68)) print "octave";
        else print "miss" }'
}

make_loop() { # make_loop BPM OUT
    local b; b=$(awk -v t="$1" 'BEGIN { printf "%.6f", 60 / t }')
    local r="-r 48000 -c 1 -b 16"
    sox -n $r "$WORK/kick.wav" synth 0.15 sine 90-50 fade q 0.002 0.15 0.12 vol 0.9
    sox -n $r "$WORK/snare.wav" synth 0.12 noise synth 0.12 sine mix 190 vol 0.4 highpass 150 fade q 0.001 0.12 0.1
    sox -n $r "$WORK/hat.wav" synth 0.04 noise vol 0.25 highpass 7000 fade q 0.001 0.04 0.035
    sox "$WORK/kick.wav" "$WORK/k.wav" pad 0 "$(awk -v b="$b" 'BEGIN { print b - 0.15 }')" repeat 3
    sox "$WORK/snare.wav" "$WORK/s.wav" pad "$b" "$(awk -v b="$b" 'BEGIN { print b - 0.12 }')" repeat 1
    sox "$WORK/hat.wav" "$WORK/h.wav" pad 0 "$(awk -v b="$b" 'BEGIN { print b / 2 - 0.04 }')" repeat 7
    sox -n $r "$WORK/bass.wav" synth "$(awk -v b="$b" 'BEGIN { print b / 2 }')" sine 55 fade q 0.005 0 0.05 vol 0.5
    sox "$WORK/bass.wav" "$WORK/bb.wav" pad "$(awk -v b="$b" 'BEGIN { print b / 2 }')" 0 repeat 3
    sox -n $r "$WORK/c.wav" synth "$(awk -v b="$b" 'BEGIN { print 4 * b }')" sine 220 sine 277.18 sine 329.63 \
        channels 1 fade q 0.05 0 0.1 vol 0.12
    sox -m "$WORK/k.wav" "$WORK/s.wav" "$WORK/h.wav" "$WORK/bb.wav" "$WORK/c.wav" "$WORK/bar.wav" norm -3
    sox "$WORK/bar.wav" "$2" repeat 7
}

printf "%-6s %-10s %-8s %-10s %-8s %s\n" truth sivra verdict aubio verdict sivra/aubio
declare -A tally
for bpm in 92 100 105 112 118 124 128 132 140 150 160 172; do
    f="$WORK/loop$bpm.wav"
    make_loop "$bpm" "$f"
    ours=$("$ANALYZE" "$f" 2>/dev/null | tail -1 | sed -E 's/.*"bpm":([0-9.e+-]+).*/\1/')
    theirs=$(aubio tempo "$f" 2>/dev/null | awk '{ print $1 }')
    vo=$(verdict "$ours" "$bpm"); va=$(verdict "$theirs" "$bpm"); vx=$(verdict "$ours" "$theirs")
    tally[sivra_$vo]=$(( ${tally[sivra_$vo]:-0} + 1 )); tally[aubio_$va]=$(( ${tally[aubio_$va]:-0} + 1 ))
    tally[agree_$vx]=$(( ${tally[agree_$vx]:-0} + 1 ))
    printf "%-6s %-10.2f %-8s %-10s %-8s %s\n" "$bpm" "$ours" "$vo" "$theirs" "$va" "$vx"
done
for who in sivra aubio agree; do
    printf "%s: match %d, octave %d, miss %d\n" "$who" "${tally[${who}_match]:-0}" "${tally[${who}_octave]:-0}" \
        "${tally[${who}_miss]:-0}"
done

echo
echo "Our songs, 30 s renders (right: within 4 % of the tempo, its double or its half)"
right() { # right ESTIMATE TRUTH -> 1 or 0
    awk -v e="$1" -v t="$2" 'BEGIN { ok = 0
        for (f = 0.5; f <= 2; f *= 2) { r = e / (t * f); if (r >= 0.96 && r <= 1.04) ok = 1 }
        print ok }'
}
/usr/bin/python3 "$SONGS" --all 30 "$WORK/songs"
printf "%-14s %-6s %-10s %-6s %-10s %-6s %s\n" song truth sivra right aubio right "sivra settled at (s)"
ours_right=0; theirs_right=0; count=0
while read -r name bpm; do
    f="$WORK/songs/$name.wav"
    "$ANALYZE" "$f" 2>/dev/null | sed -E 's/.*"bpm":([0-9.e+-]+).*"now_ms":([0-9.e+-]+).*/\1 \2/' > "$WORK/track"
    ours=$(tail -1 "$WORK/track" | cut -d' ' -f1)
    settled=$(awk -v t="$bpm" '{
        ok = 0
        for (f = 0.5; f <= 2; f *= 2) { r = $1 / (t * f); if (r >= 0.96 && r <= 1.04) ok = 1 }
        if ($1 == 120) ok = 0
        if (ok && since == "") since = $2 / 1000
        if (!ok) since = "" }
        END { print (since == "" ? "never" : sprintf("%.1f", since)) }' "$WORK/track")
    theirs=$(aubio tempo "$f" 2>/dev/null | awk '{ print $1 }')
    ro=$(right "$ours" "$bpm"); ra=$(right "$theirs" "$bpm")
    ours_right=$((ours_right + ro)); theirs_right=$((theirs_right + ra)); count=$((count + 1))
    printf "%-14s %-6s %-10.2f %-6s %-10s %-6s %s\n" "$name" "$bpm" "$ours" "$([ "$ro" = 1 ] && echo yes || echo no)" \
        "$theirs" "$([ "$ra" = 1 ] && echo yes || echo no)" "$settled"
done < "$WORK/songs/songs.txt"
echo "right: sivra $ours_right of $count, aubio $theirs_right of $count"
