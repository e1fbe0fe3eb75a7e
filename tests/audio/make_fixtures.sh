#!/bin/bash
# Makes the sound files the audio tests play and decode: tones of known frequency and length in
# each accepted format, damaged and refused files. Usage: make_fixtures.sh OUTDIR
# Runs once per OUTDIR (again when this script changes); safe to run from several tests at once.
set -euo pipefail

out=${1:?usage: make_fixtures.sh OUTDIR}
if [[ -e $out/.complete && $out/.complete -nt ${BASH_SOURCE[0]} ]]; then
    exit 0
fi
for tool in sox lame flac oggenc opusenc python3; do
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

tone tone.wav 44100 2 440 1.0 -b 16
tone tone_wavex.wav 48000 2 440 1.0 -b 24
tone flac_src.wav 48000 1 660 1.0 -b 16
flac --silent flac_src.wav -o tone.flac
tone ogg_src.wav 44100 2 550 1.0 -b 16
oggenc --quiet ogg_src.wav -o tone.ogg
tone mp3_src.wav 44100 1 880 1.0 -b 16
lame --quiet -b 128 mp3_src.wav tone.mp3
tone tone.aiff 44100 1 440 1.0 -b 16
tone tone.mp2 44100 1 440 1.0
opusenc --quiet ogg_src.wav tone.opus

# Longer tones to cut in half: an Ogg page of a pure tone holds more than a second.
tone long.wav 44100 2 440 10.0 -b 16
flac --silent --no-padding long.wav -o long.flac
oggenc --quiet long.wav -o long.ogg
lame --quiet -b 128 long.wav long.mp3

# Sounds for the playback tests and the benchmark: a 1 kHz tone of 1 s and of 10 s per format.
tone play1.wav 48000 1 1000 1.0 -b 16
tone play10.wav 48000 1 1000 10.0 -b 16
flac --silent play1.wav -o play1.flac
oggenc --quiet play1.wav -o play1.ogg
lame --quiet -b 128 play1.wav play1.mp3
rm -f flac_src.wav ogg_src.wav mp3_src.wav

cp tone.wav wav_named.mp3
printf 'This is a text file, not a sound.\n' > text.mp3
: > empty.mp3

python3 - <<'PY'
import random, struct

random.seed(20240611)
def junk(n):
    return bytes(random.getrandbits(8) for _ in range(n))

def id3v2(body_len, payload=b""):
    """An ID3v2.4 tag holding one PRIV frame of `payload`, padded with zeros to body_len bytes."""
    def syncsafe(n):
        return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    frame = b""
    if payload:
        content = b"vardello-test\0" + payload
        frame = b"PRIV" + syncsafe(len(content)) + b"\0\0" + content
    body = frame + b"\0" * (body_len - len(frame))
    return b"ID3\x04\x00\x00" + syncsafe(len(body)) + body

mp3 = open("tone.mp3", "rb").read()
open("random.wav", "wb").write(junk(8192))
open("id3_only.mp3", "wb").write(id3v2(4096, junk(1000)))
open("big_id3.mp3", "wb").write(id3v2(300 * 1024, junk(200 * 1024)) + mp3)
open("junk_after_id3.mp3", "wb").write(id3v2(1024, junk(100)) + junk(1500) + mp3)
open("zeros_after_id3.mp3", "wb").write(id3v2(1024) + b"\0" * 3000 + mp3)
open("prefix.mp3", "wb").write(junk(700) + mp3)
open("cut_frame.mp3", "wb").write(mp3[100:])

# RF64: the WAV's fmt and data chunks behind an RF64 header with its ds64 chunk.
wav = open("tone.wav", "rb").read()
fmt_at, data_at = wav.find(b"fmt "), wav.find(b"data")
fmt = wav[fmt_at:fmt_at + 8 + struct.unpack("<I", wav[fmt_at + 4:fmt_at + 8])[0]]
data = wav[data_at + 8:data_at + 8 + struct.unpack("<I", wav[data_at + 4:data_at + 8])[0]]
frames = len(data) // 4
ds64 = b"ds64" + struct.pack("<IQQQI", 28, 0, len(data), frames, 0)
body = b"WAVE" + ds64 + fmt + b"data" + struct.pack("<I", 0xFFFFFFFF) + data
riff_size = len(body)
ds64 = b"ds64" + struct.pack("<IQQQI", 28, riff_size, len(data), frames, 0)
body = b"WAVE" + ds64 + fmt + b"data" + struct.pack("<I", 0xFFFFFFFF) + data
open("tone_rf64.wav", "wb").write(b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body)

# Truncated copies: the first half of each file, headers claiming the full length.
for name in ("long.wav", "long.flac", "long.ogg", "long.mp3"):
    whole = open(name, "rb").read()
    stem, ext = name.split(".")
    open(f"{stem}_half.{ext}", "wb").write(whole[:len(whole) // 2])
PY
rm -f long.wav long.flac long.ogg long.mp3

touch .complete
mkdir -p "$(dirname "$out")"
# Whoever renames first wins; a concurrent run finds the folder complete and drops its own copy.
if ! mv -T "$work" "$out" 2>/dev/null; then
    if ! [[ -e $out/.complete && $out/.complete -nt ${BASH_SOURCE[0]} ]]; then
        rm -rf "$out"
        mv -T "$work" "$out"
    fi
fi
