#!/usr/bin/env bash
# Times our JPEG encoder and libjpeg's own cjpeg on the same 1920 x 1080 chart pixels in one
# run, and compares the two files byte for byte.
#   bench/run-jpeg-peer.sh [BUILD_DIR]     (default build/dev; needs cjpeg: libjpeg-turbo-progs)
# cjpeg is timed per run of the program, reading the PPM file; a run on a 16 x 16 picture
# shows how much of that is starting the program.
set -euo pipefail
build=${1:-build/dev}
runs=${RUNS:-40}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$build/bench/bench_jpeg" --peer-dir="$dir" --benchmark_filter=Encode \
  --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

# Median wall time in milliseconds of $runs runs of cjpeg on one PPM file.
median_cjpeg() {
  local input=$1 times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    cjpeg -quality 80 -dct float -sample 2x2 -baseline -outfile "$dir/cjpeg.jpg" "$input"
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}

printf 'P6\n16 16\n255\n' > "$dir/tiny.ppm"
head -c 768 /dev/zero >> "$dir/tiny.ppm"
tiny=$(median_cjpeg "$dir/tiny.ppm")
full=$(median_cjpeg "$dir/chart.ppm")
echo "cjpeg 1920x1080: median ${full} ms per run (a 16x16 run, mostly start-up: ${tiny} ms)"
if cmp "$dir/ours.jpg" "$dir/cjpeg.jpg"; then
  echo "cmp: ours.jpg and cjpeg.jpg are identical ($(stat -c %s "$dir/ours.jpg") bytes)"
fi
