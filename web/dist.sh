#!/usr/bin/env bash
# Puts the files a static web host needs into OUT_DIR/NAME/ and packs them as
# OUT_DIR/NAME.tar.gz, the same bytes for the same files: the entries sorted,
# owned by root, dated SOURCE_DATE_EPOCH (or DEFAULT_EPOCH), gzip without a
# name or time of its own.
#   dist.sh BUILD_DIR OUT_DIR NAME DEFAULT_EPOCH FILE...
set -euo pipefail
build=$1 out=$2 name=$3 default_epoch=$4
shift 4
epoch=${SOURCE_DATE_EPOCH:-$default_epoch}
[[ $epoch =~ ^[0-9]+$ ]] || { echo "dist.sh: SOURCE_DATE_EPOCH is not a number of seconds: '$epoch'" >&2; exit 2; }
rm -rf "${out:?}/$name" "$out/$name.tar.gz"
mkdir -p "$out/$name"
for file in "$@"; do
  install -m 0644 "$build/$file" "$out/$name/$file"
done
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --mode='u=rwX,go=rX' -C "$out" -cf - "$name" | gzip -9n > "$out/$name.tar.gz.part"
mv "$out/$name.tar.gz.part" "$out/$name.tar.gz"
touch -d "@$epoch" "$out/$name"/* "$out/$name"
