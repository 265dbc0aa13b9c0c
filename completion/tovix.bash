# Bash completion of tovix: its options, and files where an option takes a file or folder.
_tovix() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  local options="-i --image --volume --offset --check --json --extract --force --add --program --format --size --kind --density
    --convert --show --delete --rename --label --copy-to --to-volume --stereo --root --loop --channel
    -h --help --version --"
  case "$prev" in
    -i|--image|--convert|--copy-to) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --extract) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --density) COMPREPLY=($(compgen -W "dd hd" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "s900 s1000 s3000" -- "$cur")); return ;;
    --kind) COMPREPLY=($(compgen -W "s1000 s3000" -- "$cur")); return ;;
    --channel) COMPREPLY=($(compgen -W "left right mix" -- "$cur")); return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ "$cur" == /* && "$cur" != */*/* && ${#cur} -le 3 ]]; then
    COMPREPLY=($(compgen -W "/L /W /R /F /F9 /F1 /?" -- "$cur") $(compgen -f -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _tovix tovix
