#!/usr/bin/env bash
# Fails when a subsystem folder of the engine includes a header of a folder listed after its own
# in src/loamwick/subsystems.txt (the one place that order is written), and lists each such include.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t order < <(grep -E '^[a-z]' "$root/src/loamwick/subsystems.txt")
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
checked=0
for folder in "${order[@]}"; do
  while IFS=: read -r file line target; do
    [ -n "$file" ] || continue
    checked=$((checked + 1))
    if [ -z "${rank[$target]+set}" ]; then
      echo "$file:$line: includes 'loamwick/$target/', which is no subsystem folder"
      status=1
    elif [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "$file:$line: '$folder' includes 'loamwick/$target/', which comes after it"
      status=1
    fi
  done < <(grep -rnoE '^\s*#\s*include\s*"loamwick/[a-z_]+/' "$root/src/loamwick/$folder" \
             | sed -E 's|^([^:]+):([0-9]+):.*loamwick/([a-z_]+)/$|\1:\2:\3|; s|^'"$root"'/||')
done
if [ -n "$(find "$root/src/loamwick" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | grep -vxF -f <(printf '%s\n' "${order[@]}"))" ]; then
  echo "src/loamwick holds folders that src/loamwick/subsystems.txt does not list:" \
       "$(find "$root/src/loamwick" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | grep -vxF -f <(printf '%s\n' "${order[@]}") | tr '\n' ' ')"
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "Include direction: $checked includes across ${#order[@]} folders (${order[*]}) follow the order."
fi
exit "$status"
