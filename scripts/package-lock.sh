# Sourced by install-deps.sh: waiting for the package manager's locks, which another
# install holds while it runs (a machine's automatic updates, a second set-up started
# beside the first). apt and dpkg take record locks (fcntl), which flock(1) cannot see;
# /proc/locks lists them, with the process that holds each, for anyone to read.

# The processes that hold a record lock on <file>, one pid a line.
package_lock_holders() {
    local file=$1 dev ino
    [ -e "$file" ] || return 0
    read -r dev ino < <(stat -L -c '%d %i' "$file")
    # /proc/locks names the file by its device's major and minor (hex) and its inode.
    local id
    id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff | ((dev >> 32) & ~0xfff))) \
        $(((dev & 0xff) | ((dev >> 12) & ~0xff))) "$ino")
    # A waiter's line reads "N: -> POSIX ...": only the holders count.
    awk -v id="$id" '($2 == "POSIX" || $2 == "OFDLCK") && $6 == id && $5 > 0 { print $5 }' /proc/locks | sort -u
}

# The holders of <file> as "<pid> (<command line>)", parted by "; ".
package_lock_holder_text() {
    local pid command text=""
    for pid in $(package_lock_holders "$1"); do
        # Its command line on one line, blanks for its parts' ends and line breaks.
        command=$(tr '\0\n' '  ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c 1-200 | sed 's/ *$//')
        text+="${text:+; }process $pid (${command:-gone})"
    done
    printf '%s' "$text"
}

# Waits up to <seconds> until no process holds a lock on any of <files>; says once what
# it waits for. Fails (status 1), saying which lock is held and by what, when the time
# is up.
wait_for_package_locks() {
    local seconds=$1 file holders said=""
    shift
    local deadline=$((SECONDS + seconds))
    while :; do
        holders=""
        for file in "$@"; do
            holders=$(package_lock_holder_text "$file")
            [ -n "$holders" ] && break
        done
        [ -z "$holders" ] && return 0
        if [ -z "$said" ]; then
            echo "Waiting up to ${seconds} s for the package manager's lock $file, held by $holders..." >&2
            said=1
        elif [ "$SECONDS" -ge "$deadline" ]; then
            echo "The package manager's lock $file is still held, after ${seconds} s of waiting, by $holders:" \
                "another install is running; run this again once it has ended." >&2
            return 1
        fi
        sleep 1
    done
}
