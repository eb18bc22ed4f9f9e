#!/usr/bin/env bash
# The Windows zip that CPack makes of the cross-build: it lands in the build
# folder whatever folder cpack runs in, and holds Kelvara.exe as built, the
# licence, and the README with every page it links to, so that each relative
# link of each page in the zip leads to a file in the zip.
# Usage: windows-zip-test.sh WINDOWS_BUILD_FOLDER SOURCE_FOLDER VERSION
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
windows=$1 source_folder=$2 version=$3
name=Kelvara-$version-win64
zip=$windows/$name.zip

rm -f "$zip"
(cd "$scratch" && cpack --config "$windows/CPackConfig.cmake") >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 20 "$scratch/cpack.log")"
[[ -f $zip ]] || fail "no $zip; cpack said: $(tail -n 5 "$scratch/cpack.log")"
[[ -z $(find "$scratch" -maxdepth 1 -name '*.zip') ]] || fail "the zip landed in the folder cpack ran in"

listed=$(unzip -Z1 "$zip" 2>&1 | grep -v '/$' | sort)
expected=$( (cd "$source_folder" && printf '%s\n' LICENSE README.md bench/README.md docs/*.md) |
  sed "s|^|$name/|; \$a $name/Kelvara.exe" | sort)
[[ $listed == "$expected" ]] || fail "the zip holds:"$'\n'"$listed"$'\n'"  expected:"$'\n'"$expected"

unzip -q "$zip" -d "$scratch/unzipped"
cmp -s "$scratch/unzipped/$name/Kelvara.exe" "$windows/Kelvara.exe" || fail "the zip's Kelvara.exe is not the one built"
# Markdown links ](target) that name no scheme and no anchor alone.
while IFS= read -r page; do
  while IFS= read -r target; do
    file=${target%%#*}
    [[ -e $(dirname "$page")/$file ]] || fail "${page#"$scratch/unzipped/"} links to $target, which the zip does not hold"
  done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//' | grep -Ev '^[a-z]+:|^#')
done < <(find "$scratch/unzipped" -name '*.md')
exit "$failed"
