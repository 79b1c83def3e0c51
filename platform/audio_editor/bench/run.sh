#!/usr/bin/env bash
# Compares the editor with the command-line tools on the same machine and the same files:
# decoding a 3-minute 44.1 kHz stereo MP3, encoding a 28-second stretch of it as 44.1 kHz,
# 32 kbit/s mono MP3, and a 90-minute 128 kbit/s stereo MP3 taken from opening to ready to play
# beside the tool decoding it to PCM: median and best time, minor page faults and peak memory. The
# tool streams; the editor holds the clip, 908 MiB of samples for 90 minutes, so the memory ratio
# shows what it holds beyond them.
# Run after tools/build.sh: platform/audio_editor/bench/run.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$top/build}
repeats=${REPEATS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=180" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=180:amplitude=0.2" \
  -filter_complex "[0][1]amerge=inputs=2" -ac 2 "$work/source.wav"
lame --quiet -b 192 "$work/source.wav" "$work/song.mp3"
ffmpeg -v error -y -ss 60 -t 28 -i "$work/song.mp3" -c:a pcm_s16le "$work/selection.wav"
# The long file's PCM goes through a pipe rather than 908 MiB of disk.
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=5400" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:duration=5400:amplitude=0.2" \
  -filter_complex "[0][1]amerge=inputs=2" -ac 2 -f wav - | lame --quiet -b 128 - "$work/long.mp3"

# Best wall time of a command over the repeats, in seconds.
best() {
  local best=
  for _ in $(seq "$repeats"); do
    local start end took
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  printf '%.4f' "$best"
}

# Peak resident size in KiB, wall time in seconds and minor page faults of one run of a command,
# its output kept in the file named first.
measure() {
  python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
with open(sys.argv[1], "wb") as out:
    subprocess.run(sys.argv[2:], check=True, stdout=out)
took = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(usage.ru_maxrss, "%.4f" % took, usage.ru_minflt)
' "$@"
}

# The median and the least of numbers given one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
least() { sort -g | head -n 1; }

# The long file over the repeats, each run a process of its own, ours and the tool in turn so that
# both see the same load. Our time is the editor's own, from opening to ready; the tool's is its
# whole run.
: >"$work/ours.runs"
: >"$work/tool.runs"
for _ in $(seq "$repeats"); do
  # The audio library reports missing sound hardware on stderr; it is shown only on failure.
  if ! read -r peak took faults < <(measure "$work/ready.out" "$build/bench/audio_editor_bench" --ready \
    "$work/long.mp3" 2>"$work/ready.err"); then
    cat "$work/ready.err" >&2
    exit 1
  fi
  echo "$(awk '$1 == "ready" { print $2 }' "$work/ready.out") $peak $faults" >>"$work/ours.runs"
  read -r peak took faults < <(measure /dev/null ffmpeg -v error -i "$work/long.mp3" -f s16le -)
  echo "$took $peak $faults" >>"$work/tool.runs"
done
column_of() { awk -v c="$2" '{ print $c }' "$work/$1.runs"; }
long_ours_median=$(column_of ours 1 | median)
long_ours_best=$(column_of ours 1 | least)
long_tool_median=$(column_of tool 1 | median)
long_tool_best=$(column_of tool 1 | least)
long_ours_peak=$(column_of ours 2 | sort -g | tail -n 1)
long_tool_peak=$(column_of tool 2 | sort -g | tail -n 1)
long_ours_faults=$(column_of ours 3 | median)
long_tool_faults=$(column_of tool 3 | median)

ours=$("$build/bench/audio_editor_bench" "$work/song.mp3" "$work/ours.mp3" "$repeats")
ours_open=$(awk '$1 == "open" { print $2 }' <<<"$ours")
ours_save=$(awk '$1 == "save" { print $2 }' <<<"$ours")
tool_open=$(best ffmpeg -v error -y -i "$work/song.mp3" -f s16le "$work/decoded.raw")
tool_save=$(best lame --quiet -b 32 -m m --resample 44.1 "$work/selection.wav" "$work/tool.mp3")

printf '%-34s %10s %10s %8s\n' step editor tools ratio
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
printf '%-34s %10s %10s %8s\n' "open 3 min MP3 (ffmpeg)" "$ours_open" "$tool_open" "$(ratio "$ours_open" "$tool_open")"
printf '%-34s %10s %10s %8s\n' "save 28 s selection (lame)" "$ours_save" "$tool_save" "$(ratio "$ours_save" "$tool_save")"
printf '%-34s %10s %10s %8s\n' "90 min MP3 to ready, median" "$long_ours_median" "$long_tool_median" \
  "$(ratio "$long_ours_median" "$long_tool_median")"
printf '%-34s %10s %10s %8s\n' "90 min MP3 to ready, best" "$long_ours_best" "$long_tool_best" \
  "$(ratio "$long_ours_best" "$long_tool_best")"
printf '%-34s %10s %10s %8s\n' "90 min MP3 minor faults, median" "$long_ours_faults" "$long_tool_faults" \
  "$(ratio "$long_ours_faults" "$long_tool_faults")"
printf '%-34s %10s %10s %8s\n' "90 min MP3 peak MiB" "$(mib "$long_ours_peak")" \
  "$(mib "$long_tool_peak")" "$(ratio "$long_ours_peak" "$long_tool_peak")"
