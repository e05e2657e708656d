#!/usr/bin/env bash
# Keeps translations/*.ts in step with the texts in the code.
#
#   tools/translations.sh update   rescan the code into the .ts files (in place)
#   tools/translations.sh check    rescan into a copy and list every text that
#                                  has no finished translation or is no longer
#                                  in the code; fails when there is one
#
# LUPDATE may name the lupdate program (default: Qt 6's).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}

# Every folder of the program's code and forms; the simulated unit, tests and
# benchmarks show nothing to a user.
sources=()
for dir in "$here"/*/; do
    name=$(basename "$dir")
    case "$name" in
        sim|tests|bench|packaging|res|translations|tools|build*) continue ;;
    esac
    sources+=("$dir")
done

rescan() { # ts-file
    "$lupdate" -silent -locations none "${sources[@]}" -ts "$1" 2>&1 |
        grep -v 'Qualifying with unknown namespace/class' >&2 || true
}

# Prints "context | source" of each entry whose translation is unfinished,
# empty, obsolete or vanished.
untranslated() { # ts-file
    python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
bad = 0
for context in ET.parse(sys.argv[1]).getroot().iter('context'):
    name = context.findtext('name')
    for message in context.iter('message'):
        tr = message.find('translation')
        kind = tr.get('type') if tr is not None else 'missing'
        text = ''.join(tr.itertext()) if tr is not None else ''
        if kind in ('obsolete', 'vanished'):
            state = 'no longer in the code'
        elif kind == 'unfinished' or not text.strip():
            state = 'not translated'
        else:
            continue
        bad += 1
        print(f"{state}: {name} | {message.findtext('source')}")
sys.exit(1 if bad else 0)
PY
}

case "${1:-}" in
    update)
        for ts in "$here"/translations/*.ts; do
            rescan "$ts"
        done
        ;;
    check)
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        status=0
        for ts in "$here"/translations/*.ts; do
            copy="$work/$(basename "$ts")"
            cp "$ts" "$copy"
            rescan "$copy"
            if ! untranslated "$copy" > "$work/list"; then
                echo "$(basename "$ts"): $(wc -l < "$work/list") entries to finish (tools/translations.sh update, then translate them):"
                cat "$work/list"
                status=1
            fi
        done
        exit $status
        ;;
    *)
        sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
