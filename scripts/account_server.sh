# Sourced by run.sh and screens.sh (with $build set): a seeded local account server and a HOME signed in to it.
#   account_server_start SEED   starts norvane-account-server on a free loopback port; sets account_url, account_pid
#   account_sign_in HOME        writes the sign-in of the seed's first token ("tokens": {token: user}) into HOME,
#                               with "My address book" as the book last picked (so a restart shows it from the cache)
#   account_server_stop         stops the server
account_server_start() {
  account_seed=$1
  local printed
  printed=$(mktemp)
  "$build/tests/support/account_server/norvane-account-server" --port 0 --seed "$account_seed" >"$printed" &
  account_pid=$!
  account_url=
  for _ in $(seq 100); do
    account_url=$(head -n 1 "$printed")
    [ -n "$account_url" ] && break
    kill -0 "$account_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$printed"
  if [ -z "$account_url" ]; then
    echo "account server: did not start with the seed $account_seed" >&2
    account_server_stop
    return 1
  fi
}

account_server_stop() {
  if [ -n "${account_pid:-}" ]; then
    kill "$account_pid" 2>/dev/null || true
    wait "$account_pid" 2>/dev/null || true
    account_pid=
  fi
}

account_sign_in() {
  local home=$1 signed
  # The first token and the facts of its user, as a login leaves them.
  signed=$(python3 - "$account_seed" <<'PY'
import json, sys
seed = json.load(open(sys.argv[1]))
token, name = next(iter(seed["tokens"].items()))
user = next(u for u in seed["users"] if u["name"] == name)
info = {"name": name, "display_name": user.get("display_name", ""), "avatar": user.get("avatar", ""), "status": user.get("status", 1)}
print(token)
print(json.dumps(info))
PY
) || { echo "account server: the seed has no token of a seeded user" >&2; return 1; }
  HOME=$home "$build/tools/signed_in_home/norvane_signed_in_home" --api-server "$account_url" \
    --token "$(sed -n 1p <<<"$signed")" --user-info "$(sed -n 2p <<<"$signed")" --current-ab-name "My address book"
}
