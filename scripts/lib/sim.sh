# Shared by the scripts that start the switch emulator (run-demo, run-bench);
# sourced, not run.

# wait_for_listening OUT PID: waits until the emulator with process id PID has
# written "listening on HOST:PORT" to the file OUT, and prints HOST:PORT. Fails
# when the emulator ends first or has said nothing after 20 seconds.
wait_for_listening() {
    tries=0
    while :; do
        listening=$(sed -n 's/^listening on //p' "$1")
        if [ -n "$listening" ]; then
            echo "$listening"
            return 0
        fi
        kill -0 "$2" 2>/dev/null || return 1
        tries=$((tries + 1))
        [ "$tries" -le 400 ] || return 1
        sleep 0.05
    done
}
