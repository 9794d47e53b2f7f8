#!/bin/sh
# Every command and option that `varnello-cli --help` lists must appear in its manual page.
cli=$1
page=$2
help=$("$cli" --help) || exit 1
text=$(sed 's/\\-/-/g' "$page")  || exit 1
missing=0
for word in $(printf '%s\n' "$help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p') \
            $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    case "$text" in
        *"$word"*) ;;
        *) echo "not in $page: $word"; missing=1 ;;
    esac
done
exit $missing
