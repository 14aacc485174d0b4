# Sourced by the wine test scripts after wine_env_init: keeps the web browser
# control ("Shell.Explorer", served by ieframe.dll) from being created in the
# programs started afterwards, so every text view falls back to plain text at
# once.
#
# Without it, wine creates the control, but with no HTML engine in the prefix
# the blank document never arrives: each text the module shows waits out the
# view's full 10 s bound before it falls back (a start dialog with a script
# "Text" shows two texts, about 20 s). With ieframe disabled the creation
# fails and a text view is done in a few milliseconds.
#
# An environment override, not a registry one: it applies to the processes of
# the sourcing script only and leaves the shared prefix as it was.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}ieframe=d"
