#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# Puts the licence lines at the top of every tracked source, script and build file that
# lacks them, in that file's comment syntax; files that already have them are left as they
# are, so running it again changes nothing. Files that cannot carry a comment (pictures,
# translations, Markdown, SQL, the package's copyright and changelog template) are
# covered by .reuse/dep5 instead.
#
#   scripts/spdx.sh            # from anywhere inside the repository
#   scripts/spdx.sh --check    # list the files that lack the lines; exit 1 if any
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"

# Spelt in two parts, so that licence scanners do not read these lines as this file's own.
TAG=SPDX
LICENSE_LINE="$TAG-License-Identifier: GPL-3.0-or-later"
COPYRIGHT_LINE="$TAG-FileCopyrightText: 2026 The quenmarrow developers"
check=false
[ "${1:-}" = "--check" ] && check=true

# The comment style of a file, or nothing for files left to .reuse/dep5.
style() {
  case "$1" in
    *.c | *.cpp | *.h | *.hpp) echo slash ;;
    *.sh | *.py | *.cmake | */CMakeLists.txt | CMakeLists.txt | Makefile | */Makefile | \
      *.desktop | *.supp | .gitignore | */.gitignore | .clang-format | .ci/* | *.yml | *.yaml | \
      *.ini) echo hash ;;
    *.xml | *.svg) echo xml ;;
    *.1) echo roff ;;
    *) ;;
  esac
}

# Prints the file with the lines added after a first line that must stay first (#!, <?xml).
add() {
  local file=$1 kind=$2 first="" license=$LICENSE_LINE
  # AppStream wants its metadata free of conditions.
  [[ $file == *.metainfo.xml ]] && license="$TAG-License-Identifier: CC0-1.0"
  IFS= read -r first <"$file" || true
  local keep=0
  case "$kind" in
    hash) [[ $first == '#!'* ]] && keep=1 ;;
    xml) [[ $first == '<?xml'* ]] && keep=1 ;;
  esac
  {
    [ "$keep" = 1 ] && printf '%s\n' "$first"
    case "$kind" in
      slash) printf '// %s\n// %s\n\n' "$license" "$COPYRIGHT_LINE" ;;
      hash) printf '# %s\n# %s\n' "$license" "$COPYRIGHT_LINE" ;;
      xml) printf '<!-- %s -->\n<!-- %s -->\n' "$license" "$COPYRIGHT_LINE" ;;
      roff) printf '.\\" %s\n.\\" %s\n' "$license" "$COPYRIGHT_LINE" ;;
    esac
    if [ "$keep" = 1 ]; then tail -n +2 "$file"; else cat "$file"; fi
  }
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  kind=$(style "$file")
  [ -n "$kind" ] || continue
  head -n 5 "$file" | grep -q "$TAG-License-Identifier:" && continue
  if $check; then
    echo "$file"
    missing=1
    continue
  fi
  tmp=$(mktemp "$file.XXXXXX")
  add "$file" "$kind" >"$tmp"
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
  echo "added: $file"
done < <(git ls-files -z)
exit "$missing"
