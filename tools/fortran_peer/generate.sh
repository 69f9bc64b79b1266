#!/bin/sh
# Regenerates the Fortran run-time peer tables under tests/fixtures/runtime/ (needs gfortran:
# apt-get install -y gfortran). The tests read the committed tables; CI does not run this.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../tests/fixtures/runtime"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# -fno-sign-zero: a value that rounds to zero is written without a minus sign.
gfortran -fno-sign-zero -o "$work/write_peer" "$here/write_peer.f90"
gfortran -o "$work/read_peer" "$here/read_peer.f90"
mkdir -p "$out"
"$work/write_peer" > "$out/fortran_write.txt"
"$work/read_peer" < "$here/read_peer_cases.txt" > "$out/fortran_read.txt"
echo "wrote $out/fortran_write.txt and $out/fortran_read.txt"
