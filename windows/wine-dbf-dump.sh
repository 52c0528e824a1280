#!/bin/sh
# `vantrel.exe dbf dump` of one table under Wine, for the corpus checker. The path is handed over
# as a Windows one (Z: is Wine's root): a Windows program takes "/..." for an option.
# Usage: wine-dbf-dump.sh VANTREL_EXE TABLE
exec wine "$1" dbf dump "Z:$(printf '%s' "$2" | tr / '\\')"
