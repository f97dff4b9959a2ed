#!/usr/bin/env bash
# Runs the program under Xvfb and writes a PNG of each main screen to build/screens/<name>.png, in the light look,
# and <name>-dark.png, in the dark look (the gallery's pages as gallery-<page>-<light|dark>.png). The screens drawn
# by tests are measured there: a text or icon that reads short of 4.5:1 or 3:1 fails its test.
#   scripts/screens.sh [name...]   only the named shots
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
out=$build/screens
mkdir -p "$out"
source "$root/scripts/account_server.sh"
# Every fresh HOME and scratch file lives below one folder that goes when the script ends, however it ends.
scratch=$(mktemp -d)
trap 'account_server_stop; rm -rf "$scratch"' EXIT
# The keys the stand-in core could not translate while drawing ("untranslated: <key>" on its error output).
told=$scratch/untranslated
: >"$told"

# drawn <command...>: runs a drawing command, passes its error output on and keeps its untranslated keys.
drawn() {
  local err status=0
  err=$(mktemp -p "$scratch")
  "$@" 2>"$err" || status=$?
  grep -v '^untranslated: ' "$err" >&2 || true
  grep '^untranslated: ' "$err" >>"$told" || true
  rm -f "$err"
  return $status
}

# dark_look <HOME>: the user's choice of the dark look ("theme" among the local options) in that HOME.
dark_look() {
  python3 - "$1/Library/Preferences/com.norvane.Norvane/Norvane_local.toml" <<'PY'
import os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
lines = open(path).read().splitlines() if os.path.exists(path) else []
if "[options]" in lines:
    lines.insert(lines.index("[options]") + 1, 'theme = "dark"')
else:
    lines += ["[options]", 'theme = "dark"']
open(path, "w").write("\n".join(lines) + "\n")
PY
}

# shot <name> <launcher arguments...>: starts the program with a fresh HOME, waits for it to settle, grabs; then
# the same in the dark look as <name>-dark.
shot() {
  local name=$1
  shift
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then return; fi
  shot_in_look light "$name" "$@"
  shot_in_look dark "$name-dark" "$@"
}

# shot_in_look <light|dark> <file name> <launcher arguments...>: one picture of shot.
shot_in_look() {
  local look=$1 name=$2
  shift 2
  local home
  home=$(mktemp -d -p "$scratch")
  [ "$look" = dark ] && dark_look "$home"
  HOME=$home xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$0" "$@" >"$HOME/run.log" 2>&1 &
    pid=$!
    sleep "${SCREENS_SETTLE:-3}"
    "'"$build"'/tools/screen_grab/screen_grab" "'"$out/$name.png"'"
    status=$?
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit $status' "$build/launcher/Norvane" "$@"
  grep '^untranslated: ' "$home/run.log" >>"$told" || true
  rm -rf "$home"
  echo "screens: $out/$name.png"
}

# account_shot <name> <xdotool steps...>: starts a local account server seeded from scripts/account-seed.json
# (NORVANE_ACCOUNT_SEED names another) and the program with a fresh HOME signed in to it as ada, waits for it to
# settle, runs each step as one bounded xdotool command line (e.g. "mousemove 815 402 click 1 sleep 2"), grabs,
# then stops both; then the same in the dark look as <name>-dark. The main window is centred on the 1920x1080
# screen: the peer tabs' icons are at y 402, the address book's at x 815 and the accessible devices' at x 855.
# A shot belongs to the group "address-book".
account_shot() {
  local name=$1
  shift
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* && ! " ${wanted[*]} " == *" address-book "* ]]; then
    return
  fi
  account_shot_in_look light "$name" "$@"
  account_shot_in_look dark "$name-dark" "$@"
}

# account_shot_in_look <light|dark> <file name> <xdotool steps...>: one picture of account_shot.
account_shot_in_look() {
  local look=$1 name=$2
  shift 2
  local home status=0
  home=$(mktemp -d -p "$scratch")
  account_server_start "${NORVANE_ACCOUNT_SEED:-$root/scripts/account-seed.json}"
  account_sign_in "$home"
  [ "$look" = dark ] && dark_look "$home"
  HOME=$home xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    out=$0 program=$1
    shift
    "$program" >"$HOME/run.log" 2>&1 &
    pid=$!
    sleep "${SCREENS_SETTLE:-3}"
    status=0
    for step in "$@"; do
      # shellcheck disable=SC2086
      timeout 20 xdotool $step || { echo "screens: the step \"$step\" failed" >&2; status=1; }
    done
    [ $status -eq 0 ] && { "'"$build"'/tools/screen_grab/screen_grab" "$out" || status=$?; }
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit $status' "$out/$name.png" "$build/launcher/Norvane" "$@" || status=$?
  account_server_stop
  grep '^untranslated: ' "$home/run.log" >>"$told" || true
  rm -rf "$home"
  [ $status -eq 0 ] || return $status
  echo "screens: $out/$name.png"
}

wanted=("$@")
# A session started from the command line: the main window stays hidden, one remote window opens.
shot session-window --connect 123456789
# The install page of "--install": its one fixed tab in an 800x600 window.
shot install --install
# The remote window on its own, showing the simulated peer's moving screen.
shot remote-window multi_window 1 '{"type":1,"id":"123456789"}'
# A session started from the command line on a peer whose screen is 3840 x 2160 at 60 frames a second.
NORVANE_STANDIN_PEER_SCREEN=3840x2160@60 shot remote-window-4k --connect 123456789

# The remote window's scroll bars, tab menu, quality monitor and relative mouse hint ("remote" as a name), drawn
# by their test on a window engine fed by the simulated peer: remote-window-scrollbars, remote-tab-menu,
# remote-quality-monitor, remote-relative-mouse.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" remote "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/remote/remote_view_tests" --gtest_filter='RemoteScreens.*' >/dev/null
  echo "screens: $out/remote-window-scrollbars.png $out/remote-tab-menu.png $out/remote-quality-monitor.png"
  echo "screens: $out/remote-relative-mouse.png"
elif [[ " ${wanted[*]} " == *" remote-relative-mouse "* ]]; then
  # The tab bar's hint while the selected tab's session is in relative mouse mode.
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/remote/remote_view_tests" \
    --gtest_filter='RemoteScreens.TheRelativeMouseHintInTheTabBar' >/dev/null
  echo "screens: $out/remote-relative-mouse.png"
fi

# The session toolbar ("toolbar" as a name), drawn by its test on a real remote window of a simulated Windows peer
# with two displays: toolbar-top, toolbar-collapsed, toolbar-left-edge, toolbar-drag-preview, menu-monitor,
# menu-chat and menu-voice-call; the menus' test draws menu-control, menu-control-camera, menu-keyboard,
# menu-keyboard-android and dialog-wayland-consent; the Display menu's test draws menu-display-<name>.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" toolbar "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/toolbar/toolbar_tests" --gtest_filter='ToolbarScreens.*' >/dev/null
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/toolbar/toolbar_menu_tests" --gtest_filter='ToolbarScreens.*' >/dev/null
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/toolbar/toolbar_display_tests" --gtest_filter='ToolbarScreens.*' >/dev/null
  echo "screens: $out/menu-{control,control-camera,keyboard,keyboard-android}.png $out/dialog-wayland-consent.png"
  echo "screens: $out/menu-display-{original,image-quality,codec,resolution,virtual-display,amyuni,privacy,camera}.png"
  echo "screens: $out/menu-display-custom.png"
  echo "screens: $out/toolbar-{top,collapsed,left-edge,drag-preview}.png $out/menu-{monitor,chat,voice-call}.png"
fi

# The camera window with two tabs and the port-forward window with two tunnels ("session-windows" as a name),
# drawn by their test on a window engine fed by the simulated peer: camera-window, port-forward-window.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" session-windows "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/session_windows/session_windows_tests" \
    --gtest_filter='SessionWindowScreens.*' >/dev/null
  echo "screens: $out/camera-window.png $out/port-forward-window.png"
fi

# The terminal window ("terminal" as a name): terminal-window, two tabs of the stand-in peer's shells with a
# coloured listing, drawn by its test.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" terminal "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/terminal/terminal_window_tests" --gtest_filter='TerminalScreens.*' >/dev/null
  echo "screens: $out/terminal-window.png"
fi

# The file-transfer questions ("file-transfer" as a name), drawn by their test on a window engine over the simulated
# peer: ft-overwrite-question, file-transfer-window and ft-more-menu.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" file-transfer "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/file_transfer/file_transfer_tests" \
    --gtest_filter='FileTransferScreens.*' >/dev/null
  echo "screens: $out/ft-overwrite-question.png $out/file-transfer-window.png $out/ft-more-menu.png"
fi

# The toolkit's gallery ("gallery" as a name): every page, light and dark, as gallery-<page>-<light|dark>.png.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" gallery "* ]]; then
  home=$(mktemp -d -p "$scratch")
  HOME=$home drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tools/gallery/norvane_gallery" --shot "$out"
  rm -rf "$home"
fi

# A session's dialogs ("session-dialogs" as a name), each brought up by an event pushed through test control or
# opened on the session: session-waiting-for-image, session-relay-hint, print-job-prompt, screenshot-prompt and
# dialog-<password|login-password|2fa|on-uac|request-elevation|conn-end-note|relay-hint2|note|os-password|restart|
# switch-sides|windows-sessions|custom-quality|trackpad>.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" session-dialogs "* ]]; then
  home=$(mktemp -d -p "$scratch")
  HOME=$home drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tools/session_screens/norvane_session_screens" --shot "$out"
  rm -rf "$home"
fi

# The window frames ("frame" as a name): frame-<main|remote-tabs|remote-tablist>.png and their -dark twins, drawn on
# real window engines by their test.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" frame "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/frame/frame_tests" --gtest_filter='FrameScreens.*' >/dev/null
  echo "screens: $out/frame-*.png"
fi

# The Security settings ("security" as a name): password-dialog, settings-security (the tab unlocked, with the
# second factor's rows), settings-2fa-dialog and settings-trusted-devices, drawn on real window engines by their tests.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" security "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/security/security_dialog_tests" --gtest_filter='SecurityScreens.*' >/dev/null
  echo "screens: $out/password-dialog.png"
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/settings/settings_page_tests" --gtest_filter='*.Security*Screen*' >/dev/null
  echo "screens: $out/settings-security.png, settings-2fa-dialog.png, settings-trusted-devices.png"
fi

# The main window's Settings tab ("settings" as a name): settings-general, settings-network, settings-display,
# settings-about and server-dialog, drawn on a real window engine by their test.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" settings "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/settings/settings_page_tests" --gtest_filter='SettingsScreens.*' >/dev/null
  echo "screens: $out/settings-{general,network,display,about}.png $out/server-dialog.png"
fi

# The login dialogs against a local account server ("account" as a name): login-dialog (two single sign-on
# providers), verification-email and verification-authenticator, drawn on a real window engine by their test.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" account "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/account/account_tests" --gtest_filter='AccountScreens.*' >/dev/null
  echo "screens: $out/login-dialog.png $out/verification-email.png $out/verification-authenticator.png"
fi

# The Plugin settings tab over the stand-in core's plug-ins ("settings-plugin" as a name), drawn by its test.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" settings-plugin "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/plugin/plugin_tests" --gtest_filter='PluginScreens.*' >/dev/null
  echo "screens: $out/settings-plugin.png"
fi

# The floating chat window with messages over a remote page, and the mobile actions bar of an "Android" peer
# ("chat" as a name): remote-chat-window and remote-mobile-actions with their -dark twins, drawn on a real remote
# window in its shell by their test.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" chat "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/chat/chat_overlay_tests" --gtest_filter='ChatScreens.*' >/dev/null
  echo "screens: $out/remote-chat-window.png $out/remote-chat-window-dark.png"
  echo "screens: $out/remote-mobile-actions.png $out/remote-mobile-actions-dark.png"
fi

# The update's progress dialog half-way through a download from a local server ("update-progress" as a name).
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" update-progress "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/install_update/update_flow_tests" --gtest_filter='*ScreenOfTheProgressDialog' >/dev/null
  echo "screens: $out/update-progress.png"
fi

# The peer panel below the home page's title, fed by the seed file of the stand-in core.
NORVANE_STANDIN_PEERS=$root/scripts/peers-seed.json shot peer-panel-grid
seed_list=$(mktemp -p "$scratch")
python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); s["uiOptions"]={"peer-card-ui-type":"2"}; json.dump(s,open(sys.argv[2],"w"))' \
  "$root/scripts/peers-seed.json" "$seed_list"
NORVANE_STANDIN_PEERS=$seed_list shot peer-panel-list
rm -f "$seed_list"
# The multi-selection bar ("peer-panel-multiselect"), drawn by its test on a window engine.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" peer-panel-multiselect "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/peers/peers_tests" --gtest_filter='PeerPanelScreens.*' >/dev/null
  echo "screens: $out/peer-panel-multiselect.png"
fi
# The connection-manager window ("cm" as a name): a child "--cm" fed over its socket by the host side of its test,
# as cm-login-request.png, cm-connected.png and cm-chat.png; three clients at once as cm-three-clients.png; each
# again with the dark look chosen in the child's HOME as <name>-dark.png. The same screens are measured in both
# looks on the window's shell by CmScreens.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" cm "* ]]; then
  NORVANE_SCREENS_DIR=$out drawn xvfb-run -a -s "-screen 0 1024x640x24" "$build/tests/app/cm/cm_process_test" \
    --gtest_filter='Looks/CmProcessScreens.Screens/*' >/dev/null
  echo "screens: $out/cm-{login-request,connected,chat}{,-dark}.png"
  # The measures of those screens, and a file client's transfer log beside its card, drawn on a window engine by
  # its test as cm-transfer-log.png and cm-transfer-log-dark.png.
  drawn xvfb-run -a -s "-screen 0 1024x640x24" "$build/tests/app/cm/cm_window_tests" \
    --gtest_filter='CmScreens.*:CmTransferLogScreen.*' >/dev/null
  echo "screens: $out/cm-transfer-log{,-dark}.png"
fi
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" cm "* || " ${wanted[*]} " == *" cm-three-clients "* ]]; then
  NORVANE_SCREENS_DIR=$out drawn xvfb-run -a -s "-screen 0 1024x640x24" "$build/tests/app/cm/cm_process_test" \
    --gtest_filter='Looks/CmProcessScreens.ThreeClientsScreen/*' >/dev/null
  echo "screens: $out/cm-three-clients{,-dark}.png"
fi
# The signed-in program's address-book tab showing ada's personal book from the seeded account server
# ("address-book" as a group name): ab-personal-book.
account_shot ab-personal-book "mousemove 815 402 click 1 sleep 2"
# The shared book "Team machines" picked through the book chooser's search, with its tags servers and lab
# selected: address-book-pane; its pane menu: address-book-menu; its Add ID dialog: add-id-dialog.
team=("mousemove 815 402 click 1 sleep 2" "mousemove 774 456 click 1 sleep 1" "type Team" "key Return sleep 2")
tags=("mousemove 811 518 click 1 sleep 1" "mousemove 781 549 click 1 sleep 1")
account_shot address-book-pane "${team[@]}" "${tags[@]}" "mousemove 1300 900 sleep 1"
account_shot address-book-menu "${team[@]}" "${tags[@]}" "mousemove 856 488 click 1 sleep 1"
account_shot add-id-dialog "${team[@]}" "mousemove 856 488 click 1 sleep 1" "mousemove 890 506 click 1 sleep 1" \
  "type 112233" "key Tab" "type Rack-4" "key Tab" "type secret" "sleep 1"
# The menu of a card of that book (peer-card-menu): the "more" button of its second card, 555 000 111, which has a
# password; the card's shared-password dialog from that menu (shared-password-dialog).
card_menu=("mousemove 1312 553 click 1 sleep 1")
account_shot peer-card-menu "${team[@]}" "${card_menu[@]}"
account_shot shared-password-dialog "${team[@]}" "${card_menu[@]}" "mousemove 1200 733 click 1 sleep 1"
# The accessible-devices tab with the device group "Office" picked (group-pane), and the ID field's suggestions
# for a typed "1" (autocomplete-rows).
account_shot group-pane "mousemove 855 402 click 1 sleep 2" "mousemove 733 510 click 1 sleep 1"
account_shot autocomplete-rows "mousemove 855 302 click 1 sleep 1" "type --delay 150 1" "sleep 1"

# The main window's Home with four recent peers in the grid and the list look ("home-peers" as a name), drawn on a
# real main window by its test: home-peers-grid, home-peers-list and their -dark twins.
if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" home-peers "* ]]; then
  drawn xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/app/main_window/main_window_tests" --gtest_filter='HomeScreens.*' >/dev/null
  echo "screens: $out/home-peers-{grid,list}{,-dark}.png"
fi

# The main window's Home tab, and the same in the incoming-only and outgoing-only builds.
shot home
NORVANE_STANDIN_BUILD=incoming-only shot home-incoming-only
NORVANE_STANDIN_BUILD=outgoing-only shot home-outgoing-only

if [ -s "$told" ]; then
  echo "screens: keys without a text:" >&2
  sed 's/^untranslated: /  /' "$told" | sort -u >&2
  exit 1
fi
