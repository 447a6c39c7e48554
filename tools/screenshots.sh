#!/bin/sh
# Takes the pictures of the user guide (docs/guide-ru.md) from the real program.
#
#   tools/screenshots.sh [--build DIR] [--out DIR]   take the pictures (default: build,
#                                                     docs/images)
#   tools/screenshots.sh --expected                  list the pictures this source tree makes
#
# The program starts on a virtual display (xvfb-run) on a fresh demo database in a temporary
# folder, with its clock standing at a fixed moment and every file it uses redirected there;
# nothing of the user's own settings is read or changed. With openbox installed, the windows
# are taken with their title bars. The probe library built beside the
# program (build/lib/vistemar_shotprobe.so, loaded with LD_PRELOAD) opens each window the way
# a user does and saves it as a PNG file. A window whose module is not in this source tree
# yet is skipped with a line saying so; a window that exists but gives no picture is an error.
# The printed pages (print-day.png, print-sheet.png) are the first page of each printout,
# written as PDF by vistemarctl print and drawn by pdftoppm (poppler-utils).
# Run it again after changing a window to renew the pictures.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build"
out="$src/docs/images"
list_only=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --expected) list_only=1; shift ;;
    *) echo "usage: tools/screenshots.sh [--build DIR] [--out DIR] | --expected" >&2; exit 2 ;;
    esac
done

# The pictures, in the order they are taken, each with the module its window needs.
has_module() { [ -n "$(find "$src/src" -name "$1.cpp" -print -quit)" ]; }
expected=""
skipped=""
for entry in splash:frm_Splh schedule:frm_Main schedule-drag:frm_MainKeys notifications:frm_Main \
    calendar:frm_WrkEdit \
    work-editor:frm_WrkEdit handbook:frm_HdBk work-hours:frm_MstrHrs settings:frm_Cfg \
    print-preview:PrintPreview about:frm_About work-editor-clients:WrkEditClients \
    search:frm_Search send-again:NtfSendAgain print-day:DayPrint print-sheet:DayPrint; do
    name=${entry%%:*}
    if has_module "${entry#*:}"; then
        expected="$expected $name"
    else
        skipped="$skipped $name"
    fi
done
if [ "$list_only" = 1 ]; then
    for name in $expected; do echo "$name"; done
    exit 0
fi

bin="$build/bin"
probe="$build/lib/vistemar_shotprobe.so"
for f in "$bin/vistemar" "$bin/vistemarctl" "$probe"; do
    if [ ! -e "$f" ]; then
        echo "screenshots: $f is missing; build first (scripts/build.sh $build)" >&2
        exit 1
    fi
done
for tool in xvfb-run sqlite3 pdftoppm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "screenshots: $tool is missing; scripts/deps.sh installs it" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vistemar-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ws" "$work/user" "$work/run" "$work/home" "$work/shots"
chmod 700 "$work/run"

# The fixed moment: the demo day is Tuesday, 17 March 2026, and it is 10:30.
export VISTEMAR_NOW="2026-03-17 10:30:00"
export VISTEMAR_DB="$work/Vistemar.mdb"
export VISTEMAR_CFG_DIR="$work/ws"
export VISTEMAR_USER_DIR="$work/user"
export VISTEMAR_RUNTIME_DIR="$work/run"
export XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/home/.config"
export HOME="$work/home"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
export QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion QT_QPA_PLATFORMTHEME=
unset VISTEMAR_SMTP_PASSWORD XDG_CURRENT_DESKTOP QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
    PGHOST PGPORT PGDATABASE PGUSER PGPASSWORD 2>/dev/null || true

"$bin/vistemarctl" init --demo "$VISTEMAR_DB" >/dev/null

# A salon as it looks after some days of work: mail settings filled in, processing switched
# on at this workstation, and the queue holding messages in several states. The texts are
# the demo's templates expanded for the demo's works.
sqlite3 "$VISTEMAR_DB" <<'SQL'
UPDATE tbCfg SET Cfg = '[Ntf]
SMTPSrv=smtp.example.ru
SMTPPrt=465
SMTPUsr=salon
FromEml=salon@example.ru
FromNm=Салон «Лилия»
';
CREATE TEMP TABLE q (clnt TEXT, rmd INTEGER, adt TEXT, sdt TEXT, pdt TEXT, sts INTEGER);
INSERT INTO q VALUES
  ('Орлова Екатерина', 0, '2026-03-14 16:05:12', '2026-03-14 16:05:12', '2026-03-14 16:05:14', 2),
  ('Орлова Екатерина', 1, '2026-03-14 16:05:12', '2026-03-16 09:00:00', '2026-03-16 09:03:41', 2),
  ('Соколов Дмитрий', 0, '2026-03-15 11:20:03', '2026-03-15 11:20:03', '2026-03-15 11:20:05', 2),
  ('Соколов Дмитрий', 1, '2026-03-15 11:20:03', '2026-03-16 10:00:00', '2026-03-16 10:03:42', 13),
  ('Новикова Елена', 0, '2026-03-16 18:40:27', '2026-03-16 18:40:27', '2026-03-17 09:03:40', 3),
  ('Морозова Татьяна', 0, '2026-03-17 09:12:31', '2026-03-17 09:12:31', '2026-03-17 09:12:33', 5),
  ('Волкова Наталья', 0, '2026-03-17 10:25:07', '2026-03-17 10:25:07', NULL, 0);
INSERT INTO tbNtf (DT, Sbj, Recv, Msg, ADt, SDt, PDt, Sts)
SELECT w.DTID,
       'Запись на ' || strftime('%d.%m.%Y', w.BeginDT) || ' в ' || strftime('%H:%M', w.BeginDT),
       w.ClntTel || '@sms.example.ru',
       CASE q.rmd
         WHEN 0 THEN 'Здравствуйте, ' || w.ClntNm || '!' || char(10) || 'Вы записаны на '
                     || strftime('%d.%m.%Y', w.BeginDT) || ' в ' || strftime('%H:%M', w.BeginDT)
                     || '.' || char(10) || 'Ждём вас!'
         ELSE 'Здравствуйте, ' || w.ClntNm || '!' || char(10) || 'Напоминаем: завтра, '
              || strftime('%d.%m.%Y', w.BeginDT) || ', в ' || strftime('%H:%M', w.BeginDT)
              || ' вас ждёт мастер.'
       END,
       q.adt, q.sdt, q.pdt, q.sts
FROM q JOIN tbDT w ON w.ClntNm = q.clnt
ORDER BY q.adt, q.rmd;
-- Орлова Екатерина is a regular: three earlier visits to Иванова Анна, her phone typed in
-- other ways; their phone keys as the program keeps them.
INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel, Txt)
SELECT MstrID, v.b, v.e, 'Орлова Екатерина', v.t, v.x
FROM tbMstr, (SELECT '2025-12-16 10:00:00' AS b, '2025-12-16 12:00:00' AS e,
                     '8 (900) 111-22-33' AS t, 'Стрижка' AS x
              UNION ALL SELECT '2026-01-20 11:00:00', '2026-01-20 12:00:00',
                     '+7 900 111-22-33', 'Окрашивание'
              UNION ALL SELECT '2026-02-17 09:00:00', '2026-02-17 11:00:00',
                     '+7 900 111-22-33', 'Стрижка и укладка') AS v
WHERE MstrNm = 'Иванова Анна';
INSERT INTO tbDTPh (DT, PhD)
SELECT DTID, '79001112233' FROM tbDT
WHERE ClntNm = 'Орлова Екатерина' AND DTID NOT IN (SELECT DT FROM tbDTPh);
-- Working hours: Кузнецова Мария begins at 12:00 on Tuesdays (grey before noon on the demo
-- day); Иванова Анна, first in the handbook, has a short Saturday, Sundays off, a holiday
-- and one short day.
INSERT INTO tbMstrHrs (Mstr, WDay, Wrk, BgnMin, EndMin)
SELECT MstrID, 2, 1, 720, 1080 FROM tbMstr WHERE MstrNm = 'Кузнецова Мария';
INSERT INTO tbMstrHrs (Mstr, WDay, Wrk, BgnMin, EndMin)
SELECT MstrID, 6, 1, 600, 900 FROM tbMstr WHERE MstrNm = 'Иванова Анна';
INSERT INTO tbMstrHrs (Mstr, WDay, Wrk, BgnMin, EndMin)
SELECT MstrID, 7, 0, NULL, NULL FROM tbMstr WHERE MstrNm = 'Иванова Анна';
INSERT INTO tbMstrExc (Mstr, ExcDt, Wrk, BgnMin, EndMin)
SELECT MstrID, '2026-03-20 00:00:00', 0, NULL, NULL FROM tbMstr WHERE MstrNm = 'Иванова Анна';
INSERT INTO tbMstrExc (Mstr, ExcDt, Wrk, BgnMin, EndMin)
SELECT MstrID, '2026-03-24 00:00:00', 1, 720, 960 FROM tbMstr WHERE MstrNm = 'Иванова Анна';
SQL
printf '[Ntf]\nEnable=1\n' >"$VISTEMAR_CFG_DIR/Vistemar.ini"

# The printed pages: the first page of each printout as a picture of the paper.
for entry in print-day: print-sheet:--sheets; do
    name=${entry%%:*}
    case " $expected " in *" $name "*) ;; *) continue ;; esac
    # shellcheck disable=SC2086 # the option is a word or nothing
    "$bin/vistemarctl" print --date 2026-03-17 ${entry#*:} --pdf "$work/$name.pdf" >/dev/null
    pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$work/$name.pdf" "$work/shots/$name"
    echo "shot saved $name.png (page 1 of the PDF)"
done

echo "screenshots: taking$expected"
# On the virtual display: a window manager when there is one (openbox), so the pictures show
# the windows' title bars, then the program with the probe.
status=0
# shellcheck disable=SC2016
VISTEMAR_SHOTS="$expected" xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" sh -c '
    wm=""
    if command -v openbox >/dev/null 2>&1; then
        # The program starts once the window manager runs (it touches the file then), so
        # the manager never takes over windows that are already on the screen.
        openbox --sm-disable --startup "touch $4" >/dev/null 2>&1 &
        wm=$!
        i=0
        while [ ! -e "$4" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
        export VISTEMAR_SHOTS_FRAMES=1
    fi
    rc=0
    timeout -k 5 240 env LD_PRELOAD="$1" VISTEMAR_SHOTS_DIR="$2" "$3" || rc=$?
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
    exit $rc' sh "$probe" "$work/shots" "$bin/vistemar" "$work/wm-ready" >"$work/program.log" 2>&1 ||
    status=$?
grep '^shot ' "$work/program.log" || true
if [ "$status" != 0 ]; then
    echo "screenshots: the program ended with status $status; its output:" >&2
    grep -v '^shot ' "$work/program.log" >&2 || true
fi

mkdir -p "$out"
missing=""
for name in $expected; do
    if [ -s "$work/shots/$name.png" ]; then
        cp "$work/shots/$name.png" "$out/$name.png"
    else
        missing="$missing $name"
    fi
done
for name in $skipped; do
    echo "screenshots: skipped $name.png: its window is not in this source tree yet"
done
if [ -n "$missing" ] || [ "$status" != 0 ]; then
    echo "screenshots: FAILED, no picture of:${missing:- (see above)}" >&2
    exit 1
fi
echo "screenshots: wrote$(for n in $expected; do printf ' %s.png' "$n"; done) to $out"
