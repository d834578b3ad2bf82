#!/usr/bin/env bash
# The real line, end to end, inside the user-mode kernel (run by guest_init.sh, as root).
# A pseudo-terminal pair is the phone line; at its far end a scripted modem (modem.pl) and
# the provider's pppd, in a network namespace of their own, so that traffic really crosses
# the line. At the near end the real telvarin, with its text display, in tmux, as an
# ordinary user in group dip, on the default pppd service, dialing our example entry and
# chat script as installed; over PPPoE, from the dial dialog and as a real NetworkManager
# runs it (guest_network_manager.sh). Prints "CHECK ok: ..." or "CHECK FAILED: ..." for
# each check, TIME lines, and "RESULT: P passed, F failed" at the end.
source "$(dirname "${BASH_SOURCE[0]}")/guest_common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/guest_network_manager.sh"

# --- telvarin in tmux, driven as a person would.
fail() {
    bad "$*"
    echo "--- the screen:"
    screen
    echo "--- telvarin's errors:"
    cat /tmp/telvarin-*.err 2>/dev/null
    finish
}
tmux_server=(-S /tmp/tmux-telvarin)
declare -A typed
source "$lent/tui/tmux_driver.sh"

# A tmux server of the user's own for each session (no other user may use it; root may),
# and the session the driver then reads and types into.
use_session() {
    tmux_server=(-S "/tmp/tmux-$1")
    pane=$1
    typed=()  # what that telvarin's dial dialog holds: not known yet
}
start_telvarin() {  # SESSION UID GROUPS
    as "$2" "$3" tmux -S "/tmp/tmux-$1" -f /dev/null new-session -d -s "$1" -x 80 -y 24 \
        "$lent/bin/telvarin 2>/tmp/telvarin-$1.err; echo \"telvarin ended: \$?\"; sleep 3600"
    use_session "$1"
    wait_for "Нет подключения" 300
}

set_field() {  # LABEL TEXT
    focus_field "$1"
    keys $(printf 'BSpace %.0s' $(seq 40))
    [[ -z $2 ]] || keys -l "$2"
}
# Dials from the open dial dialog; `outcome` is "failed" once the failure box shows, "up"
# once the link is up. A field is typed into only when it is to change: the dialog keeps
# what was typed while it is open, and shows the last dial's number, login and password
# when it opens again (its Provider empty).
open_dial() {
    focus_button "Дозвон"
    keys Enter
    wait_for "┌ Дозвон "
    typed[Provider]=
}
dial() {  # NUMBER LOGIN PASSWORD PROVIDER
    local label value
    for label in Phone Login Password Provider; do
        case $label in Phone) value=$1 ;; Login) value=$2 ;; Password) value=$3 ;; Provider) value=$4 ;; esac
        [[ ${typed[$label]-unset} == "$value" ]] && continue
        set_field "$label" "$value"
        typed[$label]=$value
    done
    local pressed
    pressed=$(now)
    keys Enter  # in an edit field: Dial, the default button
    local until=$(($(date +%s) + 90))
    outcome=neither
    while (($(date +%s) < until)); do
        if screen | grep -qF "Ошибка подключения"; then
            outcome=failed
            break
        fi
        link_up && { outcome=up; break; }
        sleep 0.2
    done
    took=$(since "$pressed")
}
# The client library's answer to a dial, and the modem's and provider's words when it is
# not the one expected.
expect_code() {  # WHAT DEVICE CODE DIAL-ARGUMENTS...
    local what=$1 device=$2 code=$3
    shift 3
    local got
    got=$(library dial "$@" 2>/tmp/dial-said)
    expect "$what" "$got" "dial $code"
    sed 's/^/  | /' /tmp/dial-said
    [[ $got == "dial $code" ]] || sed 's/^/  | /' "/tmp/modem-$device.log" "/tmp/provider-$device.log" 2>/dev/null | tail -n 20
}
close_failure_box() {
    keys Enter
    wait_gone "Ошибка подключения"
}
# Отключиться in the panel, then the check that GONE (a command) holds within 30 s, saying
# OK-TEXT, else what LEFT (a command) finds; and the time it took, as TIME-TEXT.
hang_up_from_panel() {  # GONE LEFT OK-TEXT TIME-TEXT
    focus_button "Отключиться"
    started=$(now)
    keys Enter
    wait_for "Нет подключения" 300
    within 30 eval "$1" && ok "$3" || bad "Отключиться left: $(eval "$2")"
    echo "TIME $4: $(since "$started") s"
}

section "the panel before any link"
start_telvarin telvarin "$user" "$dip"
expect "the panel's name with no link" "$(field_after Название)" "Нет"
expect "the speed with no link" "$(field_after Скорость)" "0"

section "every failure in the failure box (their codes: below, while a link idles)"
failures=(
    "a refused password|5551234|wrong|telvarin|691"
    "a busy line|5550000|$password|telvarin|676"
    "no carrier|5551111|$password|telvarin|679"
    "no dial tone|5552222|$password|telvarin|680"
    "no answer|5553333|$password|telvarin|678"
    "an entry that does not exist|5551234|$password|nosuch|623"
)
open_dial
for failure in "${failures[@]}"; do
    IFS='|' read -r what number secret entry code <<<"$failure"
    line_start ttyS0 10.0.0.1:10.0.0.2
    dial "$number" "$login" "$secret" "$entry"
    expect "$what: the failure box, $took s after Dial" "$outcome" "failed"
    screen | grep -qF "Информация" || bad "$what: the box has no caption Информация"
    close_failure_box
    within 10 nothing_left || bad "$what: something was left behind"
done
keys Escape
wait_gone "┌ Дозвон "

section "a user outside dip"
start_telvarin outsider "$outsider" "$outsider"
open_dial
line_start ttyS0 10.0.0.1:10.0.0.2
dial 5551234 "$login" "$password" telvarin
expect "outside dip: the failure box" "$outcome" "failed"
close_failure_box
expect "outside dip: the client library's code" \
    "$(as "$outsider" "$outsider" "$lent/tool/guest_rasdial" "$lent/lib/telvarin/librasapi32.so" dial telvarin 5551234 "$login" "$password")" \
    "dial 5"
tmux "${tmux_server[@]}" kill-server
use_session telvarin

section "a dial from the dial dialog, the panel while traffic crosses the line, Отключиться"
line_start ttyS0 10.0.0.1:10.0.0.2
open_dial
dial 5551234 "$login" "$password" telvarin
expect "the dial" "$outcome" "up"
echo "TIME from Dial to the link up: $took s"
keys Escape
wait_gone "┌ Дозвон "
wait_for "telvarin" 50
ps -o pid,ruid,euid,args -C pppd | sed 's/^/  | /'
argv=$(in_client ps -o args= -C pppd)
[[ $argv != *"$login"* && $argv != *5551234* ]] && ok "neither the login nor the number on pppd's command line" ||
    bad "pppd's command line shows: $argv"
ping -q -c 15 -i 0.2 -s 1000 -p 41 -I ppp0 10.0.0.1 >/tmp/ping.out 2>&1 && ok "ping across the line" ||
    bad "ping across the line: $(tail -n 2 /tmp/ping.out)"
sleep 1.5
read -r received_before sent_before <<<"$(fields_after Байт)"
ping -q -c 5 -i 0.2 -s 1000 -p 41 -I ppp0 10.0.0.1 >/dev/null 2>&1
sleep 1.5
read -r received sent <<<"$(fields_after Байт)"
read -r compression_in compression_out <<<"$(fields_after Сжатие)"
screen >/tmp/connected.txt
sed 's/^/  | /' /tmp/connected.txt
expect "the panel's name" "$(field_after Название)" "telvarin"
expect "the modem's CONNECT speed" "$(field_after Скорость)" "33600"
((received > received_before && received > 10000)) && ok "bytes received moving ($received_before, then $received)" ||
    bad "bytes received: $received_before, then $received"
((sent > sent_before && sent > 10000)) && ok "bytes sent moving ($sent_before, then $sent)" ||
    bad "bytes sent: $sent_before, then $sent"
((compression_in > 0 && compression_out > 0)) && ok "compression from Deflate (in $compression_in, out $compression_out)" ||
    bad "compression: in '$compression_in', out '$compression_out'"
expect "the minutes" "$(field_after Время)" "0"
library list | sed 's/^/  | /'
hang_up_from_panel nothing_left left_behind "Отключиться: pppd, the interface, the pid file and the report gone" \
    "Отключиться to nothing left"

section "the idle rule hangs up a link whose traffic has stopped, at the first evaluation that finds it up for a whole window"
line_start ttyS0 10.0.0.1:10.0.0.2
open_dial
dial 5551234 "$login" "$password" telvarin
expect "the dial" "$outcome" "up"
keys Escape
wait_gone "┌ Дозвон "
ping -q -c 10 -i 0.2 -s 1000 -I ppp0 10.0.0.1 >/dev/null 2>&1
focus_button "Настройки"
keys Enter
wait_for "┌ Настройки "
# From OK, where the focus starts: Cancel, the check box, the threshold, the window.
keys Tab
keys Tab
keys Space
keys Tab
keys -l 4
keys Tab
keys -l 2
screen | grep -F "отключиться если" | grep -qF "[x]" || bad "the idle rule's box is not ticked"
keys Enter
wait_gone "┌ Настройки "
set_at=$(now)

# Meanwhile, on a second line, each failure's code from the client library, and the
# cellular entry. Its checks are counted once it is done.
(
    for failure in "${failures[@]}"; do
        IFS='|' read -r what number secret entry code <<<"$failure"
        [[ $entry == telvarin ]] && entry=telvarin-b
        line_start ttyS1 10.0.1.1:10.0.1.2
        expect_code "$what: the client library's code" ttyS1 "$code" "$entry" "$number" "$login" "$secret"
    done
    line_stop ttyS1
    line_start ttyUSB0 10.0.2.1:10.0.2.2
    expect "the cellular entry: a dial of *99#" "$(library dial telvarin-cellular "" "$login" "$password")" "dial 0"
    cellular_listed=
    library list | grep -q '^telvarin-cellular 0x2000 ' && cellular_listed=1
    [[ -n $cellular_listed ]] && ok "the cellular link is listed, connected" || bad "the cellular link: $(library list)"
    grep -q 'AT+CGDCONT=1,"IP","INTERNET"' /tmp/modem-ttyUSB0.log && ok "the cellular chat script set the APN" ||
        bad "no APN set: $(cat /tmp/modem-ttyUSB0.log)"
    expect "the cellular link hung up" "$(library hangup telvarin-cellular)" "hangup 0"
    # Listed after the user's link, it was telvarin's current connection while it was up.
    [[ -z $cellular_listed ]] || now >/tmp/cellular-gone
    line_stop ttyUSB0
) >/tmp/second-line.out 2>&1 &
second_line=$!

# And over PPPoE, through the client library as the neighbour uses it, whose links the
# user's telvarin does not see: each failure's code (the two that wait for an access
# concentrator side by side), the link's name, speed, device and counters, the provider's
# PADT and the entry's persist. Its checks are counted once done too.
pppoe_link_up() { ip -o addr show | grep -q 'peer 10.0.3.1/32'; }
pppoe_gone() { ! pppoe_link_up && ! in_client pgrep -f 'pppd call (telvarin-)?pppoe' >/dev/null; }
(
    pppoe_start
    pppoe_failures=(
        "PPPoE: no access concentrator answers|pppoe-silent|$password|678"
        "PPPoE: the port is down|pppoe-down|$password|606"
        "PPPoE: the port is missing|pppoe-missing|$password|608"
        "PPPoE: a refused login|telvarin-pppoe|wrong|691"
    )
    dialing=()
    for failure in "${pppoe_failures[@]}"; do
        IFS='|' read -r what entry secret code <<<"$failure"
        (
            started=$(now)
            got=$(neighbours_library dial "$entry" "" "$login" "$secret" 2>"/tmp/pppoe-$entry.said")
            expect "$what, $(since "$started") s" "$got" "dial $code"
            sed 's/^/  | /' "/tmp/pppoe-$entry.said"
        ) >"/tmp/pppoe-$entry.out" 2>&1 &
        dialing+=($!)
    done
    wait "${dialing[@]}"
    cat /tmp/pppoe-*.out
    grep -q "connect script" /tmp/pppoe-pppoe-silent.said && bad "the no-answer line speaks of a connect script" ||
        ok "the no-answer line names what did not answer: $(cat /tmp/pppoe-pppoe-silent.said)"
    within 10 pppoe_gone && ok "PPPoE: the failures left no pppd" || bad "PPPoE: the failures left: $(in_client pgrep -a pppd)"

    started=$(now)
    expect "PPPoE: a dial with no number" "$(neighbours_library dial telvarin-pppoe "" "$login" "$password")" "dial 0"
    echo "TIME from the PPPoE dial to the link up: $(since "$started") s"
    interface=$(ip -o addr show | awk '/peer 10.0.3.1\/32/ { print $2; exit }')
    ping -q -c 10 -i 0.2 -s 1000 -I "$interface" 10.0.3.1 >/dev/null 2>&1 && ok "ping across the PPPoE link" || bad "no ping across the PPPoE link"
    listed=$(neighbours_library list | grep '^telvarin-pppoe ')
    echo "  | $listed"
    [[ $listed == "telvarin-pppoe 0x2000 "* ]] && ok "the PPPoE link listed by its entry, connected" || bad "the PPPoE link: $(neighbours_library list)"
    # The veth says 10000 Mb/s, more than the field holds.
    [[ $listed == *" bps=4294967295 "* ]] && ok "the PPPoE link's speed, the port's held to the field" || bad "the PPPoE speed: $listed"
    read -r sent received <<<"$(sed -E 's/.* sent=([0-9]+) received=([0-9]+) .*/\1 \2/' <<<"$listed")"
    ((sent > 10000 && received > 10000)) && ok "the PPPoE link's bytes ($sent sent, $received received)" ||
        bad "the PPPoE link's bytes: $sent sent, $received received"
    expect "PPPoE: the device" "$(neighbours_library device telvarin-pppoe)" "PPPoE rp-pppoe.so on veth0"
    grep -q '^nameserver 10.0.3.1' /run/resolv.conf && ok "usepeerdns: the provider's name server, in the guest's /run" ||
        bad "usepeerdns: no name server in /run/resolv.conf: $(cat /run/resolv.conf 2>&1)"

    dropped=$(now)
    pppoe_end_sessions
    within 10 eval '! pppoe_link_up' && ok "the provider's PADT took the link away" || bad "the link stayed after a PADT"
    echo "TIME from the provider's PADT to the link gone: $(since "$dropped") s"
    within 40 pppoe_link_up && ok "persist dialed the link again after the provider's end" ||
        bad "no link again after the PADT: $(in_client pgrep -a pppd)"
    echo "TIME from the provider's PADT to the link back: $(since "$dropped") s"
    started=$(now)
    expect "the PPPoE link hung up" "$(neighbours_library hangup telvarin-pppoe)" "hangup 0"
    within 30 pppoe_gone && ok "the PPPoE hang-up left nothing" || bad "the PPPoE hang-up left: $(in_client pgrep -a pppd)"
    echo "TIME from the PPPoE hang-up to nothing left: $(since "$started") s"
    pppoe_stop
) >/tmp/pppoe.out 2>&1 &
pppoe_checks=$!

wait_for "Нет подключения" 1800
idle=$(since "$set_at")
# The evaluations come every 120 s from OK. The user's link is the current connection again
# once the second line's cellular link has gone, and is judged at the first evaluation that
# finds it so for a whole window.
current=$(awk -v a="$set_at" -v b="$(cat /tmp/cellular-gone 2>/dev/null || echo "$set_at")" 'BEGIN { printf "%.1f", b - a }')
due=$(awk -v c="$current" 'BEGIN { due = 120; while (due < c + 120) due += 120; print due }')
echo "TIME from the settings' OK to the hang-up: $idle s (the link current again at $current s, due at $due s)"
awk -v t="$idle" -v due="$due" 'BEGIN { exit !(t >= due - 5 && t <= due + 30) }' &&
    ok "hung up at the first evaluation that found it up for a window, $idle s after OK" ||
    bad "hung up $idle s after OK, not at the first evaluation that found it up for a window ($due s)"
within 30 nothing_left && ok "the idle hang-up left nothing" || bad "the idle hang-up left: $(left_behind)"
wait "$second_line" "$pppoe_checks"
cat /tmp/second-line.out /tmp/pppoe.out
passed=$((passed + $(cat /tmp/second-line.out /tmp/pppoe.out | grep -c '^CHECK ok')))
failed=$((failed + $(cat /tmp/second-line.out /tmp/pppoe.out | grep -c '^CHECK FAILED')))

section "the rule off again, then a link the far end drops"
focus_button "Настройки"
keys Enter
wait_for "┌ Настройки "
keys Tab
keys Tab
keys Space
keys Enter
wait_gone "┌ Настройки "
for drop in provider carrier; do
    line_start ttyS0 10.0.0.1:10.0.0.2
    open_dial
    dial 5551234 "$login" "$password" telvarin
    expect "the dial before the $drop drops" "$outcome" "up"
    keys Escape
    wait_gone "┌ Дозвон "
    wait_for "telvarin" 50
    if [[ $drop == provider ]]; then
        kill "$(sed -n 's/^modem: provider \([0-9]*\):.*/\1/p' /tmp/modem-ttyS0.log)"  # the provider's pppd
    else
        kill "${line_socat[ttyS0]}"  # the line itself: the modem loses its carrier
    fi
    wait_for "Нет подключения" 300
    within 30 nothing_left && ok "the $drop dropped the link: nothing left" || bad "the $drop's drop left: $(left_behind)"
    expect "the client library after the $drop's drop" "$(library list)" "connections 0"
    line_stop ttyS0
done

section "a link root started with pon"
line_start ttyS0 10.0.0.1:10.0.0.2
in_client pon telvarin user "$login" set TELVARIN_PHONE=5551234
within 60 link_up && ok "pon brought the link up" || bad "pon: no link"
ping -q -c 5 -i 0.2 -s 1000 -I ppp0 10.0.0.1 >/dev/null 2>&1
# A link started elsewhere shows within five seconds, whenever the last look at every
# process was; the figures then within the second.
within 8 eval '[[ $(field_after Название) == telvarin ]]'
sleep 1.5
read -r received sent <<<"$(fields_after Байт)"
expect "the pon link's name in the panel" "$(field_after Название)" "telvarin"
((received > 5000 && sent > 5000)) && ok "the pon link's bytes ($received received, $sent sent)" ||
    bad "the pon link's bytes: $received, $sent"
in_client poff telvarin
wait_for "Нет подключения" 300
line_stop ttyS0

section "a PPPoE link from the dial dialog: the panel, Отключиться, and its failures' codes"
pppoe_start
open_dial
dial "" "$login" "$password" telvarin-pppoe
expect "the PPPoE dial" "$outcome" "up"
echo "TIME from Dial to the PPPoE link up: $took s"
keys Escape
wait_gone "┌ Дозвон "
wait_for "telvarin-pppoe" 50
sleep 1.5
read -r received_before sent_before <<<"$(fields_after Байт)"
ping -q -c 10 -i 0.2 -s 1000 -I ppp0 10.0.3.1 >/dev/null 2>&1 || bad "no ping across the PPPoE link"
sleep 1.5
read -r received sent <<<"$(fields_after Байт)"
screen | sed 's/^/  | /'
expect "the PPPoE link's name in the panel" "$(field_after Название)" "telvarin-pppoe"
# Ten digits take the field's margins too, up to the group's frame.
speed=$(field_after Скорость)
expect "the PPPoE link's speed in the panel, whole" "${speed%%│*}" "4294967295"
((received > received_before && sent > sent_before && received > 10000)) &&
    ok "the PPPoE link's bytes moving ($received_before, then $received received)" ||
    bad "the PPPoE link's bytes: $received_before, then $received received; $sent sent"
hang_up_from_panel nothing_left left_behind "Отключиться ended the PPPoE link: nothing left" \
    "Отключиться to nothing left, PPPoE"
for failure in "a refused login|wrong|telvarin-pppoe|691" "a missing port|$password|pppoe-missing|608"; do
    IFS='|' read -r what secret entry code <<<"$failure"
    open_dial
    dial "" "$login" "$secret" "$entry"
    expect "PPPoE, $what: the failure box" "$outcome" "failed"
    close_failure_box
    keys Escape
    wait_gone "┌ Дозвон "
    grep -q "^telvarin: dialing $entry failed: $code, " "/tmp/telvarin-telvarin.err" &&
        ok "PPPoE, $what: $code on telvarin's standard error" || bad "PPPoE, $what: $(tail -n 3 /tmp/telvarin-telvarin.err)"
    within 10 nothing_left || bad "PPPoE, $what: something was left behind"
done
in_client pon telvarin-pppoe user "$login"
within 30 link_up && ok "pon brought a PPPoE link up" || bad "pon: no PPPoE link"
within 8 eval '[[ $(field_after Название) == telvarin-pppoe ]]'
expect "the pon PPPoE link's name in the panel" "$(field_after Название)" "telvarin-pppoe"
in_client poff telvarin-pppoe
wait_for "Нет подключения" 300
within 30 nothing_left || bad "poff left the PPPoE link: $(left_behind)"

section "a PPPoE connection NetworkManager runs: the panel names it once, Отключиться deactivates it"
if [[ ! -x $nm_tree/usr/sbin/NetworkManager ]]; then
    echo "SKIP NetworkManager: the host lent no NetworkManager"
else
    started=$(now)
    nm_start veth0
    within 30 nm_up && ok "NetworkManager on the guest's system bus, $(since "$started") s" ||
        bad "NetworkManager did not start: $(tail -n 5 "$nm_log")"
    nm_connection="Домашний DSL"
    nm_active() { nmcli -t -f NAME connection show --active | grep -qxF "$nm_connection"; }
    # nmcli, as root, brings the connection up with the password, answering NetworkManager's
    # request with every field it asks for, the login too; what it said is in /tmp/nm-up.out.
    nm_up_with_password() {
        printf 'pppoe.username:%s\npppoe.service:\npppoe.password:%s\n' "$login" "$password" >/tmp/nm-secrets
        local status=0
        nmcli --wait 30 connection up "$nm_connection" passwd-file /tmp/nm-secrets >/tmp/nm-up.out 2>&1 </dev/null ||
            status=$?
        rm -f /tmp/nm-secrets
        return "$status"
    }
    # The link ended, with nothing of it left; what is left otherwise.
    nm_gone() { ! nm_active && link_gone; }
    nm_left() { nmcli -t -f NAME,STATE connection show --active; in_client pgrep -a pppd; }
    # Its password is not stored: NetworkManager asks for one at each activation.
    nmcli connection add type pppoe con-name "$nm_connection" ifname veth0 pppoe.username "$login" \
        pppoe.password-flags 2 connection.autoconnect no >/dev/null || bad "nmcli made no PPPoE connection"
    nm_file=$(grep -l "^id=$nm_connection\$" "$nm_run"/system-connections/* 2>/dev/null)
    [[ -n $nm_file ]] && grep -q '^password-flags=2$' "$nm_file" && ! grep -q '^password=' "$nm_file" &&
        ok "its file in NetworkManager's settings holds no password" || bad "its file: $(cat "$nm_file" 2>&1)"
    nmcli --wait 20 connection up "$nm_connection" >/tmp/nm-up.out 2>&1 </dev/null &&
        bad "NetworkManager activated the connection with no password given" ||
        ok "no password given, no activation: $(grep -m1 -o 'Error:.*' /tmp/nm-up.out)"
    within 10 eval '! nm_active && ! in_client pgrep -x pppd >/dev/null' || bad "the refused activation left: $(in_client pgrep -a pppd)"
    started=$(now)
    nm_up_with_password &&
        ok "nmcli activated the connection with the password: $(grep -m1 -o 'Connection successfully activated' /tmp/nm-up.out)" ||
        bad "nmcli's activation: $(cat /tmp/nm-up.out)"
    echo "TIME from nmcli's activation to the NetworkManager link up: $(since "$started") s"
    echo "what the real NetworkManager shows on the bus:"
    nm_shape | sed 's/^/  | /'
    in_client ps -o args= -C pppd | sed 's/^/  | pppd: /'
    nm_named() { screen | grep -F "Название" | grep -qF "$nm_connection"; }
    within 8 nm_named
    sleep 1.5
    read -r received_before sent_before <<<"$(fields_after Байт)"
    ping -q -c 10 -i 0.2 -s 1000 -I ppp0 10.0.3.1 >/dev/null 2>&1 || bad "no ping across NetworkManager's link"
    sleep 1.5
    read -r received sent <<<"$(fields_after Байт)"
    screen | sed 's/^/  | /'
    nm_named && ok "the panel names NetworkManager's link by its connection" ||
        bad "the panel's name: $(screen | grep -F "Название")"
    ((received > received_before && sent > sent_before && received > 10000)) &&
        ok "NetworkManager's link's bytes moving ($received_before, then $received received)" ||
        bad "NetworkManager's link's bytes: $received_before, then $received received; $sent sent"
    speed=$(field_after Скорость)
    expect "NetworkManager's PPPoE link's speed in the panel, its port's" "${speed%%│*}" "4294967295"
    listed=$(library list | iconv -f CP1251 -t UTF-8)  # the records' names are Windows-1251
    echo "$listed" | sed 's/^/  | /'
    # Once: not again as its pppd, nor as its interface.
    [[ $(grep -c '' <<<"$listed") == 2 && $listed == *$'\n'"$nm_connection 0x2000 "* ]] &&
        ok "the client library lists it once, by its connection" || bad "the client library lists: $listed"
    # A process of its own, new to the link: its speed is the veth's, held to the field, and
    # its minutes count from its pppd's start, seconds before.
    nm_listed=$(grep -F "$nm_connection 0x2000 " <<<"$listed")
    nm_ms=$(sed -n 's/.* ms=\([0-9]*\)$/\1/p' <<<"$nm_listed")
    [[ $nm_listed == *" bps=4294967295 "* ]] && ((nm_ms >= 3000)) &&
        ok "its speed is its port's and its time its pppd's, to a newcomer: ${nm_listed#* 0x2000 }" ||
        bad "its speed and time, to a newcomer: $nm_listed"
    hang_up_from_panel nm_gone nm_left "Отключиться: NetworkManager deactivated it, its pppd and ppp0 gone" \
        "Отключиться to nothing left, NetworkManager"

    # From the dial dialog: Provider names the connection, the password is typed, the
    # number and the login are not used. A wrong one first.
    open_dial
    dial "" "$login" wrong "$nm_connection"
    expect "NetworkManager's connection with a wrong password: the failure box, $took s after Dial" "$outcome" "failed"
    close_failure_box
    within 5 grep -q "^telvarin: dialing $nm_connection failed: 691, " "/tmp/telvarin-telvarin.err" &&
        ok "the wrong password: 691 on telvarin's standard error" || bad "the wrong password: $(tail -n 3 /tmp/telvarin-telvarin.err)"
    within 10 nm_gone || bad "the refused dial left: $(in_client pgrep -a pppd)"
    dial "" "$login" "$password" "$nm_connection"
    expect "NetworkManager's connection dialed from the dial dialog" "$outcome" "up"
    echo "TIME from Dial to the NetworkManager link up: $took s"
    keys Escape
    wait_gone "┌ Дозвон "
    within 8 nm_named && ok "the panel names the dialed link by its connection" ||
        bad "the dialed link's name: $(screen | grep -F "Название")"
    nm_active && ok "NetworkManager has the connection active" || bad "NetworkManager has it not active"
    hang_up_from_panel nm_gone nm_left "Отключиться ended the dialed link: nothing left" \
        "Отключиться to nothing left, NetworkManager, dialed"
    # NetworkManager started again on its bus, now refusing every user but root: root brings
    # the connection up, the user's Отключиться is refused, says why, and the link stays.
    nm_end_daemon
    started=$(now)
    nm_start veth0 root-only
    within 30 nm_up || bad "NetworkManager (root only) did not start: $(tail -n 5 "$nm_log")"
    nm_up_with_password || bad "root's activation under root-only: $(cat /tmp/nm-up.out)"
    within 8 nm_named || bad "the root-only link's name: $(screen | grep -F "Название")"
    focus_button "Отключиться"
    keys Enter
    refusal="telvarin: hanging up $nm_connection failed: "
    within 5 grep -qF "$refusal" "/tmp/telvarin-telvarin.err" || bad "no line for the refused hang-up: $(tail -n 3 /tmp/telvarin-telvarin.err)"
    refused=$(grep -F "$refusal" /tmp/telvarin-telvarin.err | tail -n 1)
    [[ $refused == "${refusal}5; NetworkManager: "* ]] && ok "a hang-up NetworkManager refuses says why, as 5: $refused" ||
        bad "the refused hang-up's line: $refused"
    sleep 2
    nm_active && link_up && nm_named && ok "the refused hang-up left the link up and shown" ||
        bad "after the refused hang-up: $(nmcli -t -f NAME,STATE connection show --active; screen | grep -F "Название")"
    nmcli connection down "$nm_connection" >/dev/null 2>&1 || bad "root could not end the link"
    within 30 nm_gone || bad "root's deactivation left: $(in_client pgrep -a pppd)"
    wait_for "Нет подключения" 300
    echo "TIME NetworkManager root-only, up to the refusal and root's end: $(since "$started") s"
    nm_stop
fi
pppoe_stop

keys Escape
within 10 eval 'screen | grep -qF "telvarin ended: 0"' && ok "Escape ended telvarin with status 0" ||
    bad "telvarin did not end with 0: $(screen | grep 'telvarin ended')"
section "SIGTERM in the middle of a dial ends the dial with telvarin"
start_telvarin ending "$user" "$dip"
line_start ttyS0 10.0.0.1:10.0.0.2
open_dial
set_field Phone 5551234
set_field Login "$login"
set_field Password "$password"
set_field Provider telvarin
keys Enter
within 20 eval 'in_client pgrep -x pppd >/dev/null' || bad "no pppd dialing"
signalled=$(now)
kill -TERM "$(pgrep -u "$user" -x telvarin)"
within 20 eval 'screen | grep -qF "telvarin ended: 143"' && ok "SIGTERM ended telvarin with 143" ||
    bad "telvarin did not end with 143: $(screen | grep 'telvarin ended')"
echo "TIME from SIGTERM to telvarin's end: $(since "$signalled") s"
within 10 nothing_left && ok "the dial left no pppd, interface, pid file or report" ||
    { bad "the dial ended by SIGTERM left something behind"; left_behind; }
line_stop ttyS0

kill "$namespace_holder" 2>/dev/null
finish
