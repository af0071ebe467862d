#!/bin/sh
# Replaces the program's files once it has ended, or rolls back a run that was cut short.
#   run PID PAYLOAD APP EXE DOWNLOAD OUTCOME BACKUP WAIT LIST LOCK
#   restore APP BACKUP OUTCOME
# LIST has a line per item, "f MODE PATH" (MODE 0755, 0644 or keep) or "d - PATH", each
# PATH relative to PAYLOAD and APP. OUTCOME holds the step reached: started, copied, ok, or
# "error STEP" and, on the next line, the path it stopped at. BACKUP keeps a copy of every
# file that is replaced and a journal of each change, noted before it is made; the rollback
# undoes only what changed.
set -uf
PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
umask 022

report() {
    r_tmp=$(mktemp -- "$outcome.XXXXXX") || return 1
    if printf '%s\n' "$@" > "$r_tmp" && mv -fT -- "$r_tmp" "$outcome"; then
        return 0
    fi
    rm -f -- "$r_tmp"
    return 1
}

note() {
    printf '%s\n' "$1" >> "$backup/journal"
}

fail() {
    step=$1
    failed=$2
}

# Splits a line of the list into kind, mode, rel and parent.
item() {
    kind=${1%% *}
    i_rest=${1#* }
    mode=${i_rest%% *}
    rel=${i_rest#* }
    parent=
    case $rel in */*) parent=${rel%/*} ;; esac
}

# Walks the folders of $1, relative to the application: each one that exists must be a
# folder, not a link. With "make" the missing ones are created, each noted first.
folders() {
    f_rest=$1
    f_path=
    while [ -n "$f_rest" ]; do
        case $f_rest in
            */*) f_part=${f_rest%%/*}; f_rest=${f_rest#*/} ;;
            *) f_part=$f_rest; f_rest= ;;
        esac
        f_path=${f_path:+$f_path/}$f_part
        if [ -L "$app/$f_path" ]; then
            return 1
        elif [ -d "$app/$f_path" ]; then
            :
        elif [ -e "$app/$f_path" ]; then
            return 1
        elif [ "$2" = make ]; then
            note "mkdir $f_path" && mkdir -- "$app/$f_path" || return 1
        else
            return 0
        fi
    done
}

# A file goes where there is nothing or a regular file, a folder where there is nothing or
# a folder; never through a link.
fits() {
    [ ! -L "$app/$2" ] || return 1
    [ -e "$app/$2" ] || return 0
    if [ "$1" = d ]; then [ -d "$app/$2" ]; else [ -f "$app/$2" ]; fi
}

# Checks every target and copies each file that will be replaced into the backup. The
# arguments are the lines of the list.
prepare() {
    for line do
        item "$line"
        if ! folders "$parent" check || ! fits "$kind" "$rel"; then
            fail target "$rel"
            return 1
        fi
        if [ "$kind" = f ] && [ -e "$app/$rel" ]; then
            b=$backup/files/$rel
            if ! mkdir -p -- "${b%/*}" || ! cp -p -- "$app/$rel" "$b"; then
                fail backup "$rel"
                return 1
            fi
        fi
    done
}

# Puts every item in place, the lines of the list as the arguments; a file through a fresh
# name beside its target.
install_items() {
    for line do
        item "$line"
        if [ "$kind" = d ]; then
            folders "$rel" make || { fail copy "$rel"; return 1; }
            continue
        fi
        folders "$parent" make || { fail copy "$rel"; return 1; }
        fits f "$rel" || { fail target "$rel"; return 1; }
        t=$app/$rel
        if [ "$mode" = keep ]; then
            mode=0644
            if [ -f "$t" ] && [ -x "$t" ]; then mode=0755; fi
        fi
        change=create
        if [ -e "$t" ]; then change=replace; fi
        if tmp=$(mktemp -- "${t%/*}/.update-XXXXXX") && note "temp ${tmp#"$app"/}" &&
            note "$change $rel" && cp -- "$payload/$rel" "$tmp" &&
            chmod -- "$mode" "$tmp" && mv -fT -- "$tmp" "$t"; then
            continue
        fi
        fail copy "$rel"
        return 1
    done
}

# Puts the backup of $1 back, through a fresh name beside it; a file that is still as it was
# (its replacement failed) is left alone.
put_back() {
    p_target=$app/$1
    [ -f "$backup/files/$1" ] && [ ! -L "$p_target" ] || return 1
    if [ -f "$p_target" ] && cmp -s -- "$backup/files/$1" "$p_target" &&
        [ "$(stat -c %a -- "$p_target")" = "$(stat -c %a -- "$backup/files/$1")" ]; then
        return 0
    fi
    p_tmp=$(mktemp -- "${p_target%/*}/.update-XXXXXX") || return 1
    if cp -p -- "$backup/files/$1" "$p_tmp" && mv -fT -- "$p_tmp" "$p_target"; then
        return 0
    fi
    rm -f -- "$p_tmp"
    return 1
}

# Undoes what the journal notes: new and temporary files go, replaced ones come back, then
# the new folders go, deepest first. Running it again does no harm.
rollback() {
    [ -f "$backup/journal" ] || return 0
    r_ok=0
    : > "$backup/folders" || return 1
    while IFS= read -r line; do
        r_path=${line#* }
        case $line in
            "temp "* | "create "*) rm -f -- "$app/$r_path" || r_ok=1 ;;
            "replace "*) put_back "$r_path" || r_ok=1 ;;
            "mkdir "*) printf '%s\n' "$r_path" >> "$backup/folders" || r_ok=1 ;;
        esac
    done < "$backup/journal"
    LC_ALL=C sort -r -o "$backup/folders" -- "$backup/folders" || return 1
    while IFS= read -r r_path; do
        rmdir -- "$app/$r_path" 2>/dev/null || [ ! -e "$app/$r_path" ] || r_ok=1
    done < "$backup/folders"
    return $r_ok
}

case ${1-} in
restore)
    app=$2 backup=$3 outcome=$4
    if rollback; then
        rm -rf -- "$backup"
        report 'error interrupted'
    else
        report 'error restore'
    fi
    exit
    ;;
run) ;;
*) exit 2 ;;
esac

pid=$2 payload=$3 app=$4 exe=$5 download=$6 outcome=$7 backup=$8 wait=$9
list=${10} lock=${11}

# Checks ten times a second, so that the copy starts soon after the program ends; WAIT is
# in seconds.
tenths=0
while kill -0 "$pid" 2>/dev/null; do
    if [ "$tenths" -ge $((wait * 10)) ]; then
        report 'error wait'
        exit 1
    fi
    sleep 0.1
    tenths=$((tenths + 1))
done

# Held until the program starts again, so that its start-up does not roll back a run that
# is still going.
if command exec 9>> "$lock"; then
    flock -x 9 || :
fi

step=
failed=
own=
# The list is read whole, as the shell's read takes a byte per call, and split into the
# arguments at its line feeds (globbing is off); a path has no line feed of its own.
if lines=$(cat -- "$list"); then
    IFS='
'
    # shellcheck disable=SC2086
    set -- $lines
    unset IFS lines
else
    step=backup
fi
# The backup of a run that did not end well is kept, under another name.
if [ -e "$backup" ] || [ -L "$backup" ]; then
    aside=$(mktemp -d -- "$backup.XXXXXX") && mv -fT -- "$backup" "$aside" || step=backup
fi
[ -n "$step" ] || report started || step=backup
if [ -z "$step" ]; then
    if mkdir -- "$backup"; then
        own=1
        if ! printf '%s' "$app" > "$backup/app" || ! : > "$backup/journal"; then
            step=backup
        elif ! prepare "$@"; then
            :
        elif install_items "$@"; then
            report copied || :
        elif ! rollback; then
            step=restore
        fi
    else
        step=backup
    fi
fi
if [ -n "$own" ] && [ "$step" != restore ]; then
    rm -rf -- "$backup"
fi
if [ -z "$step" ]; then
    report ok || :
else
    report "error $step" "$failed" || :
fi
exec 9>&-
cd /
"$app/$exe" < /dev/null > /dev/null 2>&1 &
rm -rf -- "$payload"
rm -f -- "$download" "$list" "$0"
