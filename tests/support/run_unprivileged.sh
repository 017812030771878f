#!/bin/sh
# Runs a test as an ordinary user when started as root, so that permission
# bits are honoured (root reads any file). Without setpriv it runs as is and
# the tests that need it skip with the reason.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
fi
exec "$@"
