#!/bin/sh
# The layer check fails on GUI includes below the screens, by module path and
# by class name, and lets them pass in the screen layers and for Core headers.
check=$1
qt=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

make_tree() {  # make_tree <file under src> <include line>
    rm -rf "$tmp/src"
    mkdir -p "$tmp/src/$(dirname "$1")"
    printf '#pragma once\n\n#include <QString>\n%s\n' "$2" > "$tmp/src/$1"
}

expect() {  # expect <exit code> <file under src> <include line>
    make_tree "$2" "$3"
    out=$("$check" "$tmp/src" "$qt" 2>&1)
    code=$?
    if [ "$code" != "$1" ]; then
        echo "FAIL: $3 in $2 gave $code, expected $1"
        echo "$out"
        status=1
    fi
}

expect 1 provider/holder.h '#include <QtWidgets/QWidget>'
expect 1 provider/holder.cpp '#  include "QtGui/qcolor.h"'
expect 1 device/comm/link.h '#include <QWidget>'
expect 1 core/seam.h '#include <QColor>'
expect 1 model/record.cpp '#include <QPalette>'
expect 1 shared/bytes.h '#include <QtSvg/QSvgRenderer>'
expect 1 view_logic/rows.h '#include <QFontMetrics>'
expect 0 widgets/theme.h '#include <QWidget>'
expect 0 pages/page.h '#include <QtWidgets/QWidget>'
expect 0 provider/holder.h '#include <QtCore/QObject>'
expect 0 provider/holder.h '#include <QTcpSocket>'
expect 0 provider/holder.h '#include "provider/other.h"'

make_tree provider/holder.h '#include <QtWidgets/QWidget>'
if ! "$check" "$tmp/src" "$qt" | grep -q '^provider/holder.h:4: '; then
    echo "FAIL: the report does not name the file and line"
    status=1
fi
exit $status
