#!/usr/bin/env bash
# CTest's "i686_product" test: always skipped (exit 77), with the reason in its one line, so
# that CTest's summary says the i686 product itself was not run.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
lmi_tested_build_line
exit 77
