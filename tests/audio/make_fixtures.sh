#!/bin/bash
# Makes the sound files the audio tests play: tones of known frequency and length in each accepted
# format, a damaged one and files the decoder refuses. Usage: make_fixtures.sh OUTDIR
# Runs once per OUTDIR (again when this script changes); safe to run from several tests at once.
set -euo pipefail

out=${1:?usage: make_fixtures.sh OUTDIR}
if [[ -e $out/.complete && $out/.complete -nt ${BASH_SOURCE[0]} ]]; then
    exit 0
fi
for tool in sox lame flac oggenc opusenc; do
    command -v "$tool" >/dev/null || { echo "make_fixtures.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${out%/}.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# tone NAME RATE CHANNELS HZ SECONDS [sox output options]
tone() {
    local name=$1 rate=$2 channels=$3 hz=$4 seconds=$5
    shift 5
    sox -n -r "$rate" -c "$channels" "$@" "$name" synth "$seconds" sine "$hz" gain -6
}

# Refused by the decoder: another codec in an Ogg file, text, nothing.
tone opus_src.wav 48000 2 440 1.0 -b 16
opusenc --quiet opus_src.wav tone.opus
rm -f opus_src.wav
printf 'This is a text file, not a sound.\n' > text.mp3
: > empty.mp3

# An MP3 cut in half, headers claiming the whole length: what is there plays, then the sound ends.
tone long.wav 44100 2 440 10.0 -b 16
lame --quiet -b 128 long.wav long.mp3
head -c "$(($(stat -c %s long.mp3) / 2))" long.mp3 > long_half.mp3
rm -f long.wav long.mp3

# Sounds for the playback tests and the benchmark: a 1 kHz tone of 1 s and of 10 s per format.
tone play1.wav 48000 1 1000 1.0 -b 16
tone play10.wav 48000 1 1000 10.0 -b 16
flac --silent play1.wav -o play1.flac
oggenc --quiet play1.wav -o play1.ogg
lame --quiet -b 128 play1.wav play1.mp3

touch .complete
mkdir -p "$(dirname "$out")"
# Whoever renames first wins; a concurrent run finds the folder complete and drops its own copy.
if ! mv -T "$work" "$out" 2>/dev/null; then
    if ! [[ -e $out/.complete && $out/.complete -nt ${BASH_SOURCE[0]} ]]; then
        rm -rf "$out"
        mv -T "$work" "$out"
    fi
fi
