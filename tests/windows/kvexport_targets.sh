#!/usr/bin/env bash
# tests/windows/kvexport_targets.sh: exports sources that ffmpeg makes (and one that kvexport makes) with
# kvexport on Linux and with kvexport.exe under Wine, into every file kind, and fails unless both give the
# same bytes and say the same.
# The one exception is a source of Motion-JPEG frames: Linux and Windows decode JPEG with different
# libraries, so its pictures may differ by a step here and there, and only what does not depend on the
# decoder is compared (the sound, the streams' formats, the frame count and timing).
# It needs the release and win32 builds; scripts/test-windows runs it beside the other Windows tests, so
# that all share one Wine server.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=$root/build/release/bin/kvexport
windows=$root/build/win32/bin/kvexport.exe
work=$root/build/win32/kvexport-targets
jobs=${KV_COMPARE_JOBS:-4}

rm -rf "$work"
mkdir -p "$work/sources" "$work/linux" "$work/windows"
cd "$work/sources"

# Half a second of each, small pictures, so that the Windows side stays quick under emulation.
pictures() { echo "-f lavfi -i testsrc2=s=${2:-96x64}:r=$1:d=0.5"; }
sound() { echo "-f lavfi -i sine=f=$((220 * $3)):r=$1:d=0.5 -ac $2"; }
# ffmpeg OUTPUT WORDS...: the words are split where they have spaces.
ff() {
  local output=$1
  shift
  # shellcheck disable=SC2068
  ffmpeg -nostdin -v error -y $@ -shortest "$output"
}
ff s44-pictures.mov "$(pictures 30)" "$(sound 44100 2 1)" -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16be
ff s48-24bit.mov "$(sound 48000 2 2)" -c:a pcm_s24be
ff s96-six.mov "$(sound 96000 6 3)" -c:a pcm_s24le
ff f5994.mov "$(pictures 60000/1001)" "$(sound 48000 2 1)" -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16be \
  -video_track_timescale 90000
# The 'cvid' source comes from the library's own compressor, through kvexport on Linux.
ff ../cvid-pictures.mov "$(pictures 25)" -c:v rawvideo -pix_fmt rgb24
"$linux" --input ../cvid-pictures.mov --video cvid cvid.mov
# ffmpeg 5.1's own rpza encoder aborts at some sizes, 96x64 among them ("corrupted top size"); 128x96 codes.
ff rpza.mov "$(pictures 25 128x96)" -c:v rpza
ff v408.mov "$(pictures 25)" -c:v v408
ff b48r.mov "$(pictures 25)" -c:v rawvideo -pix_fmt rgb48be
ff b16g.mov "$(pictures 25)" -c:v rawvideo -pix_fmt gray16be
ff dvcp.mov "$(pictures 25 720x576)" "$(sound 48000 2 1)" -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le
ff ntsc.dv "$(pictures 30000/1001 720x480)" "$(sound 48000 2 2)" -c:v dvvideo -pix_fmt yuv411p -f dv
ff mjpeg.mov "$(pictures 25)" "$(sound 32000 2 1)" -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16be
# Frames left out of a steady source, so that the rest last unequal times: the rate that steps through them
# is searched for.
ff unequal.mov "$(pictures 50)" -vf "select=gt(not(mod(n\,2))*gt(mod(n\,5)\,0)+eq(mod(n\,5)\,1)\,0)" \
  -fps_mode vfr -video_track_timescale 1000 -c:v rawvideo -pix_fmt rgb24
ff ms30.mov "$(pictures 30)" -vf "select=not(eq(mod(n\,4)\,1))" -fps_mode vfr -video_track_timescale 1000 \
  -c:v rawvideo -pix_fmt rgb24

runs=()
for source in *.mov *.dv; do
  kinds="mov avi dv flc"
  [ -z "$(ffprobe -v error -select_streams a -show_entries stream=index -of csv "$source")" ] ||
    kinds+=" wav aif au"
  for kind in $kinds; do runs+=("$source ${source%.*}.$kind"); done
done

# Each run leaves OUTPUT and OUTPUT.said (what kvexport wrote to its streams, then its exit status).
export_all() {
  cd "$work/$1"
  printf '%s\n' "${runs[@]}" | KV_RUNNER=$2 KV_PROGRAM=$3 xargs -P "$jobs" -L 1 bash -c \
    '{ $KV_RUNNER "$KV_PROGRAM" --input "../sources/$0" "$1" 2>&1; echo "exit $?"; } | tr -d "\r" >"$1.said"'
}
started=$SECONDS
export_all linux "" "$linux" &
linuxJob=$!
export_all windows "$root/scripts/wine" "$windows"
wait $linuxJob

# What an output holds, leaving out the pictures' bytes.
outline() {
  ffprobe -v error -show_entries \
    'stream=codec_type,codec_tag_string,width,height,pix_fmt,sample_rate,channels,bits_per_coded_sample,time_base,r_frame_rate,duration_ts,nb_frames:packet=stream_index,pts,dts,duration,flags' \
    -of compact "$1"
  ffmpeg -nostdin -v error -i "$1" -vn -sn -dn -c copy -f framemd5 - 2>&1
}

same() {
  cmp -s "linux/$1.said" "windows/$1.said" || return 1
  case $1 in
    mjpeg.mov | mjpeg.avi | mjpeg.dv | mjpeg.flc)
      cmp -s <(cd linux && outline "$1") <(cd windows && outline "$1") ;;
    *) { [ ! -e "linux/$1" ] && [ ! -e "windows/$1" ]; } || cmp -s "linux/$1" "windows/$1" ;;
  esac
}

failures=0
cd "$work"
for run in "${runs[@]}"; do
  output=${run#* }
  if ! same "$output"; then
    echo "kvexport on Linux and on Windows differ for ${run/ / -> }:"
    diff "linux/$output.said" "windows/$output.said" || true
    failures=$((failures + 1))
  fi
done
# Two programs that both fail on a source agree, and prove nothing.
for source in sources/*; do
  name=$(basename "${source%.*}")
  compgen -G "linux/$name.???" >/dev/null || { echo "kvexport exported $source to nothing"; failures=$((failures + 1)); }
done
echo "kvexport: ${#runs[@]} exports on both targets in $((SECONDS - started)) s, $failures differ"
[ $failures -eq 0 ]
