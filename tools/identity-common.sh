# Sourced by the identity checks (thread-identity.sh, evaluator-identity.sh).
#
# same FILE1 FILE2: true when the two files are equal but for the lines that carry a run's own time
# ("Time used", "elapsed").
same() { diff -q <(grep -v -e 'Time used' -e 'elapsed' "$1") <(grep -v -e 'Time used' -e 'elapsed' "$2") > /dev/null 2>&1; }

