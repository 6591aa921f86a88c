#!/usr/bin/env bash
# orvane-mpi against orvane: the same bytes from three processes as from one
# process with two threads, several scenes and formats; a stop of every
# process (as a scheduler ends a job) continued with "+C" on a cluster and on
# one machine; a process that cannot read the scene, one that reads another
# scene, and one lost half-way through the picture; a row that fails;
# sequences of frames, stopped and continued.
# Run as: mpi_render_test.sh <orvane-mpi> <orvane> <source dir>
set -u
MPI_BIN=$1
ORVANE=$2
SOURCE=$3
FIXTURES=$SOURCE/tests/cluster
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

MPIRUN=(mpirun -n 3 --oversubscribe --bind-to none)
[ "$(id -u)" = 0 ] && MPIRUN+=(--allow-run-as-root)
# Open MPI keeps memory to the end of the process on purpose.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

passed=0
failed=0
fail() { echo "FAILED: $*"; failed=$((failed + 1)); }
pass() { echo "ok: $*"; passed=$((passed + 1)); }

# The same words for both programs; output names differ.
render_both() {  # name, words...
    local name=$1; shift
    "$ORVANE" "$@" +MT2 -V +O"$name.ref" > "$name.ref.log" 2>&1 || { fail "$name: orvane failed"; cat "$name.ref.log"; return; }
    "${MPIRUN[@]}" "$MPI_BIN" "$@" +MT1 -V +O"$name.mpi" > "$name.mpi.log" 2>&1 || { fail "$name: orvane-mpi failed"; cat "$name.mpi.log"; return; }
    # Raw output is three files, name.r8, name.g8 and name.b8.
    local f same=yes files=0
    for f in "$name.ref"*; do
        [ "${f%.log}" = "$f" ] || continue
        files=$((files + 1))
        cmp -s "$f" "${f/.ref/.mpi}" || same=no
    done
    if [ "$files" -gt 0 ] && [ $same = yes ]; then pass "$name: same bytes"; else fail "$name: the pictures differ"; fi
    # The counters of every process are summed: as many pixels and rays.
    local a b
    a=$(grep -a -o -E "(Rays|Pixels) Calculated *: *[0-9]+" "$name.ref.log" | tr -s ' ' | tr '\n' ' ')
    b=$(grep -a -o -E "(Rays|Pixels) Calculated *: *[0-9]+" "$name.mpi.log" | tr -s ' ' | tr '\n' ' ')
    if [ -n "$a" ] && [ "$a" = "$b" ]; then pass "$name: statistics summed"; else fail "$name: statistics '$a' against '$b'"; fi
}

render_both spheres +I"$SOURCE/examples/spheres.orv" +W96 +H72 +FT
render_both poly +I"$SOURCE/examples/poly.orv" +W64 +H48 +FD
render_both grainy +I"$FIXTURES/grainy.orv" +L"$FIXTURES" +W80 +H61 +FR
render_both window +I"$FIXTURES/grainy.orv" +L"$FIXTURES" +W80 +H60 +SR11 +ER47 +SC9 +EC70 +FT
render_both antialiased +I"$FIXTURES/mirrors.orv" +W64 +H48 +A0.3 +FT

# A stop: every process gets SIGTERM, as when a scheduler ends the job.
SLOW=(+I"$FIXTURES/mirrors.orv" +W640 +H480 +FT)
"$ORVANE" "${SLOW[@]}" +MT4 -V +Oslow.ref > slow.ref.log 2>&1 || fail "slow: orvane failed"
full_size=$(stat -c %s slow.ref)

# Starts the slow picture on three processes; waits until a few rows are in
# the file, then sends SIGTERM to every process of the job.
stop_half_way() {  # output, words...
    local out=$1; shift
    "${MPIRUN[@]}" "$MPI_BIN" "${SLOW[@]}" +MT1 -V +O"$out" "$@" > "$out.log" 2>&1 &
    local launcher=$! i
    for i in $(seq 2000); do
        [ -f "$out" ] && [ "$(stat -c %s "$out")" -gt 20000 ] && break
        kill -0 "$launcher" 2>/dev/null || break
        sleep 0.005
    done
    local ranks
    ranks=$(pgrep -P "$launcher")
    [ -n "$ranks" ] && kill -TERM $ranks 2>/dev/null
    wait "$launcher"
}

stop_half_way stopped.tga
status=$?
size=$(stat -c %s stopped.tga 2>/dev/null || echo 0)
# Every process ends as a stop (2), and the launcher passes the status on.
if [ "$status" -eq 2 ] && [ "$size" -gt 18 ] && [ "$size" -lt "$full_size" ]; then
    pass "stop: the run ended early ($status) with a partial file ($size of $full_size bytes)"
else
    fail "stop: status $status, $size of $full_size bytes"; cat stopped.tga.log
fi
cp stopped.tga stopped-single.tga
"${MPIRUN[@]}" "$MPI_BIN" "${SLOW[@]}" +MT1 -V +Ostopped.tga +C > cont.log 2>&1 || { fail "stop: continuing on three processes failed"; cat cont.log; }
if cmp -s slow.ref stopped.tga; then pass "stop: continued on three processes"; else fail "stop: continued picture differs"; fi
"$ORVANE" "${SLOW[@]}" +MT2 -V +Ostopped-single.tga +C > cont1.log 2>&1 || fail "stop: continuing with orvane failed"
if cmp -s slow.ref stopped-single.tga; then pass "stop: continued on one machine"; else fail "stop: continued on one machine differs"; fi

# SIGTERM to the launcher: it passes SIGTERM on to every process, which
# stop as above; the launcher itself ends with its own status (Open MPI's
# mpirun: 1), whatever the processes' statuses. The file continues.
"${MPIRUN[@]}" "$MPI_BIN" "${SLOW[@]}" +MT1 -V +Olauncher.tga > launcher.log 2>&1 &
launcher=$!
for i in $(seq 2000); do
    [ -f launcher.tga ] && [ "$(stat -c %s launcher.tga)" -gt 20000 ] && break
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.005
done
kill -TERM "$launcher" 2>/dev/null
wait "$launcher"
status=$?
size=$(stat -c %s launcher.tga 2>/dev/null || echo 0)
"$ORVANE" "${SLOW[@]}" +MT2 -V +Olauncher.tga +C > launcher-cont.log 2>&1 || fail "launcher stop: continuing failed"
# (The processes may finish the picture before the launcher's signal reaches them.)
if [ "$status" -ne 0 ] && cmp -s slow.ref launcher.tga; then
    pass "launcher stop: ended early ($status, $size of $full_size bytes) and continued"
else
    fail "launcher stop: status $status, $size bytes, or the continued picture differs"; cat launcher.log
fi

# A row that fails, wherever it is traced: the rows above it reach the file
# and the failure is told, as with orvane.
"$ORVANE" +I"$FIXTURES/nested_glass.orv" +W40 +H30 +FT +MT2 -V +Onested.ref > nested.ref.log 2>&1
ref_status=$?
"${MPIRUN[@]}" "$MPI_BIN" +I"$FIXTURES/nested_glass.orv" +W40 +H30 +FT +MT1 -V +Onested.mpi > nested.mpi.log 2>&1
status=$?
if [ "$ref_status" -ne 0 ] && [ "$status" -ne 0 ] && cmp -s nested.ref nested.mpi && [ "$(stat -c %s nested.ref)" -gt 18 ] &&
   grep -q "Too many nested refracting objects" nested.mpi.log; then
    pass "failing row: the same rows written and the failure told"
else
    fail "failing row: status $ref_status and $status"; cat nested.mpi.log
fi

# A process that cannot read the scene ends the run with process 0's message.
cat > wrong_scene.sh <<WRAP
#!/usr/bin/env bash
if [ "\${OMPI_COMM_WORLD_RANK:-0}" = 2 ]; then exec "$MPI_BIN" "\${@/grainy.orv/\$RENAMED}"; fi
exec "$MPI_BIN" "\$@"
WRAP
chmod +x wrong_scene.sh
RENAMED=missing.orv "${MPIRUN[@]}" -x RENAMED ./wrong_scene.sh +I"$FIXTURES/grainy.orv" +L"$FIXTURES" +W40 +H30 +FT -V +Omissing.tga > missing.log 2>&1
status=$?
if [ "$status" -ne 0 ] && grep -q "Process 2 failed: Cannot open input file" missing.log; then pass "missing scene: process 0 names process 2"; else fail "missing scene: status $status"; cat missing.log; fi

# A process that reads other files: the checksums differ.
cp "$FIXTURES/grainy.orv" "$FIXTURES/grainy_ground.inc" .
sed 's/0.8, 0.3, 0.2/0.2, 0.3, 0.8/' grainy.orv > other.orv
RENAMED=other.orv "${MPIRUN[@]}" -x RENAMED ./wrong_scene.sh +I"$WORK/grainy.orv" +L"$FIXTURES" +W40 +H30 +FT -V +Oother.tga > other.log 2>&1
status=$?
if [ "$status" -ne 0 ] && grep -q "Process 2 read other scene files than process 0" other.log; then pass "other scene: refused"; else fail "other scene: status $status"; cat other.log; fi

# A process lost half-way (killed): the launcher ends the job, and the file
# written so far continues with "+C".
cat > lost.sh <<WRAP
#!/usr/bin/env bash
if [ "\${OMPI_COMM_WORLD_RANK:-0}" != 2 ]; then exec "$MPI_BIN" "\$@"; fi
"$MPI_BIN" "\$@" &
child=\$!
for i in \$(seq 2000); do
    [ -f lost.tga ] && [ "\$(stat -c %s lost.tga)" -gt 20000 ] && break
    kill -0 \$child 2>/dev/null || break
    sleep 0.005
done
kill -KILL \$child
wait \$child
WRAP
chmod +x lost.sh
"${MPIRUN[@]}" ./lost.sh "${SLOW[@]}" +MT1 -V +Olost.tga > lost.log 2>&1
status=$?
size=$(stat -c %s lost.tga 2>/dev/null || echo 0)
if [ "$status" -ne 0 ] && [ "$size" -lt "$full_size" ]; then pass "lost process: the run ended early ($status), $size of $full_size bytes"; else fail "lost process: status $status, $size bytes"; cat lost.log; fi
"$ORVANE" "${SLOW[@]}" +MT2 -V +Olost.tga +C > lost-cont.log 2>&1 || { fail "lost process: continuing failed"; cat lost-cont.log; }
if cmp -s slow.ref lost.tga; then pass "lost process: continued"; else fail "lost process: continued picture differs"; fi

# A sequence: every frame the bytes orvane writes, with the frames rendered
# one at a time across the processes (also when process 0 renders each
# alone, antialiased) or whole frames per process (+MF).
render_sequence() {  # name, words... (orvane-mpi's own words in MPI_ONLY)
    local name=$1; shift
    "$ORVANE" "$@" +MT2 -V +O"$name-ref.tga" > "$name.ref.log" 2>&1 || { fail "$name: orvane failed"; cat "$name.ref.log"; return; }
    "${MPIRUN[@]}" "$MPI_BIN" "$@" ${MPI_ONLY:-} +MT1 -V +O"$name-mpi.tga" > "$name.mpi.log" 2>&1 || { fail "$name: orvane-mpi failed"; cat "$name.mpi.log"; return; }
    local f same=yes files=0
    for f in "$name"-ref*.tga; do
        files=$((files + 1))
        cmp -s "$f" "${f/-ref/-mpi}" || same=no
    done
    if [ "$files" -ge 3 ] && [ $same = yes ]; then pass "$name: $files frames, the same bytes"; else fail "$name: $files frames, pictures differ"; fi
}
MOVING=(+I"$SOURCE/examples/orbit.orv" +W48 +H36 +FT)
render_sequence frames "${MOVING[@]}" +KFF4
render_sequence frames-aa +I"$FIXTURES/mirrors.orv" +W48 +H36 +FT +A0.3 +KFF3 +KI0.2
MPI_ONLY=+MF render_sequence whole "${MOVING[@]}" +KFI0 +KFF6
grep -q "The 3 processes rendered 7 frames, whole frames each." whole.mpi.log && pass "whole: every frame counted" || fail "whole: frames not counted"

# A sequence stopped in its second frame continues with "+C": the first
# frame is kept as it is, the rest rendered as orvane renders them.
SLOW_FRAMES=("${SLOW[@]}" +KFF3 +KI0.4)
"$ORVANE" "${SLOW_FRAMES[@]}" +MT4 -V +Oslowseq-ref.tga > slowseq.ref.log 2>&1 || fail "stopped sequence: orvane failed"
"${MPIRUN[@]}" "$MPI_BIN" "${SLOW_FRAMES[@]}" +MT1 -V +Oslowseq.tga > slowseq.log 2>&1 &
launcher=$!
for i in $(seq 4000); do
    [ -f slowseq2.tga ] && [ "$(stat -c %s slowseq2.tga)" -gt 20000 ] && break
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.005
done
ranks=$(pgrep -P "$launcher")
[ -n "$ranks" ] && kill -TERM $ranks 2>/dev/null
wait "$launcher"
status=$?
touch -d '2001-01-01' slowseq1.tga
"${MPIRUN[@]}" "$MPI_BIN" "${SLOW_FRAMES[@]}" +MT1 -V +Oslowseq.tga +C > slowseq-cont.log 2>&1 || { fail "stopped sequence: continuing failed"; cat slowseq-cont.log; }
same=yes
for f in 1 2 3; do cmp -s "slowseq-ref$f.tga" "slowseq$f.tga" || same=no; done
if [ "$status" -eq 2 ] && [ $same = yes ] && [ "$(stat -c %Y slowseq1.tga)" = "$(date -d 2001-01-01 +%s)" ] &&
   grep -q "Keeping 1 complete frame as it is; 2 frames to render." slowseq-cont.log; then
    pass "stopped sequence: continued to the same frames, the done one kept"
else
    fail "stopped sequence: status $status, frames the same: $same"; cat slowseq.log slowseq-cont.log
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
